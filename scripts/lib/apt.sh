# Shared by the set-up scripts: installs Debian packages that are missing.
# Source it, then call
#   install_missing <who> <package>...
# which runs apt-get update and install only when at least one package is
# not installed yet, and says what it installs under the caller's name.

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

install_missing() {
    local who="$1" p
    shift
    local missing=()
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "$who: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
