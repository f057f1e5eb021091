# The maker's addresses, fixed at build time. The defaults sit on a reserved
# example domain so that no build contacts a real host unless told to.
set(QUENMIRE_UPDATE_BASE_URL "https://harborworks.example/api" CACHE STRING
    "Base address of the update endpoint; /version.php?product=... is appended")
set(QUENMIRE_ACCOUNT_URL "https://harborworks.example/account.php" CACHE STRING
    "The maker's account page, opened in the user's browser")

target_compile_definitions(quenmire PUBLIC
    QUENMIRE_UPDATE_BASE_URL="${QUENMIRE_UPDATE_BASE_URL}"
    QUENMIRE_ACCOUNT_URL="${QUENMIRE_ACCOUNT_URL}")
