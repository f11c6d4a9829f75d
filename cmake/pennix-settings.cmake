# Build-time values shared by the host (Linux and Windows builds) and the interface build, so
# they never disagree.
set(PENNIX_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Backend project URL")
set(PENNIX_PUBLISHABLE_KEY "sb_publishable_pennix_local_5f2c1e0b" CACHE STRING
    "Publishable (public) client key of the backend project")
set(PENNIX_UPDATE_PUBKEY "" CACHE STRING "minisign public key of release signatures")
set(PENNIX_WARNINGS -Wall -Wextra -Wpedantic -Werror)
