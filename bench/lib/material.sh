# shellcheck shell=bash
# Shared by the benchmark scripts: deterministic stand-ins for music and the
# timing of one command. Source it from a script that has set -euo pipefail.

# shellcheck source=../../scripts/lib/apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/apt.sh"

# music_like OUT SECONDS [VARIANT]
# Writes a 48 kHz stereo 24-bit WAV: two partials per channel, noise from a
# fixed seed and a decaying low burst every quarter second, about -1.5 dBFS at
# its peaks. The same arguments always give the same file; VARIANT moves the
# partials so that files of one batch differ.
music_like() {
    local out="$1" seconds="$2" variant="${3:-0}"
    local left="0.27*sin(2*PI*(220+7*$variant)*t)+0.13*sin(2*PI*1375*t)+0.09*(2*random(0)-1)+0.4*exp(-30*mod(t,0.25))*sin(2*PI*60*mod(t,0.25))"
    local right="0.27*sin(2*PI*(330+5*$variant)*t)+0.13*sin(2*PI*1375*t)+0.09*(2*random(1)-1)+0.4*exp(-30*mod(t+0.125,0.25))*sin(2*PI*60*mod(t+0.125,0.25))"
    ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=exprs='$left|$right':s=48000:d=$seconds" -c:a pcm_s24le "$out"
}

# time_of FILE COMMAND...
# Runs COMMAND with its output discarded and appends "wall user sys" in
# seconds to FILE (user and sys of the whole process, all its threads).
# Fails when the command fails.
time_of() {
    local file="$1"
    shift
    local one
    one="$(mktemp)"
    if ! /usr/bin/time -f '%e %U %S' -o "$one" "$@" >/dev/null 2>&1; then
        echo "failed: $*" >&2
        rm -f "$one"
        return 1
    fi
    cat "$one" >>"$file"
    rm -f "$one"
}

# median COLUMN FILE: the median of one column (1 wall, 2 user, 3 sys,
# 4 user+sys) of a time_of file.
median() {
    awk -v c="$1" '{ v = (c == 4) ? $2 + $3 : $c; print v }' "$2" | sort -g |
        awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
