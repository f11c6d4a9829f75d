#!/usr/bin/env bash
# scripts/register-desktop in a throw-away home: the entry names this build's pennix with %u and
# the pennix scheme, the user's default for x-scheme-handler/pennix points at it, and a second
# run changes nothing.
# Usage: register_desktop_test.sh <register-desktop script> <build folder>
set -euo pipefail
SCRIPT=$1 BUILD=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export HOME=$TMP/home XDG_DATA_HOME=$TMP/data XDG_CONFIG_HOME=$TMP/config
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$SCRIPT" "$BUILD" || fail "register-desktop failed"
entry=$XDG_DATA_HOME/applications/pennix.desktop
[ -f "$entry" ] || fail "no entry written"
exe=$(cd "$BUILD/host" && pwd)/pennix
grep -qxF "Exec=\"$exe\" %u" "$entry" || fail "Exec line wrong: $(grep Exec "$entry")"
grep -qxF "MimeType=x-scheme-handler/pennix;" "$entry" || fail "MimeType missing"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "entry does not validate"
fi
default=$(xdg-mime query default x-scheme-handler/pennix)
[ "$default" = "pennix.desktop" ] || fail "default handler is '$default'"
before=$(stat -c %Y.%s "$entry"; sha256sum "$entry")
sleep 1
"$SCRIPT" "$BUILD" || fail "second run failed"
after=$(stat -c %Y.%s "$entry"; sha256sum "$entry")
[ "$before" = "$after" ] || fail "second run rewrote the entry"
[ -z "$(ls -A "$XDG_DATA_HOME/applications" | grep '^\.pennix')" ] || fail "temporary file left"
echo PASS
