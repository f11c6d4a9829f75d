#!/usr/bin/env bash
# Desktop smoke test: the real `pennix` in a real window under Xvfb, with a start-up link, then a
# second start that hands another link over, and raw messages the running window must ignore.
# Usage: smoke_test.sh <pennix executable> <send_raw helper> <output folder>
set -euo pipefail
if [ -z "${PENNIX_SMOKE_INNER:-}" ]; then
  export PENNIX_SMOKE_INNER=1 DBUS_SESSION_BUS_ADDRESS=disabled:
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
PENNIX=$1 SEND_RAW=$2 OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$OUT"
TMP=$(mktemp -d)
export HOME=$TMP/home XDG_DATA_HOME=$TMP/data XDG_STATE_HOME=$TMP/state XDG_CACHE_HOME=$TMP/cache
export XDG_CONFIG_HOME=$TMP/config
# The window opens in the session's language; these checks read the English pages.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8
unset XDG_RUNTIME_DIR
mkdir -p "$HOME"
export PENNIX_TEST_USER_SCRIPT=$HERE/smoke_page.js
# A stand-in default browser for http(s) that only notes what it was asked to open, and a
# download folder of our own.
OPENED=$TMP/opened.txt
mkdir -p "$TMP/bin" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$TMP/downloads"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$OPENED" >"$TMP/bin/fake-browser"
chmod +x "$TMP/bin/fake-browser"
cat >"$XDG_DATA_HOME/applications/fake-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake browser
Exec=$TMP/bin/fake-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
printf 'XDG_DOWNLOAD_DIR="%s"\n' "$TMP/downloads" >"$XDG_CONFIG_HOME/user-dirs.dirs"
LOG=$XDG_STATE_HOME/com.pennix.desktop/logs/Pennix.log
SOCKET=$XDG_DATA_HOME/com.pennix.desktop/instance.sock
STDOUT=$OUT/first.out
pid=""
cleanup() {
  # A restarted window is not our child: ask it to end through its own socket.
  [ -S "$SOCKET" ] && "$SEND_RAW" "$SOCKET" $'open pennix://test/exit\n' 2>/dev/null || true
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  # The web view's helper processes can still be writing their caches for a moment.
  for _ in 1 2 3 4 5; do rm -rf "$TMP" 2>/dev/null && break; sleep 1; done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "---- first process output" >&2
  cat "$STDOUT" >&2 || true
  exit 1
}
wait_for() { # file, fixed string, seconds
  for _ in $(seq 1 $(($3 * 10))); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# 1. First start with a start-up link.
"$PENNIX" "pennix://auth/callback?code=test" >"$STDOUT" 2>&1 &
pid=$!
wait_for "$LOG" "page loaded: app://localhost/en/sign-in/" 90 || fail "sign-in page never loaded"
echo "ok: /en/sign-in/ loaded"
wait_for "$STDOUT" 'SMOKE startup ["pennix://auth/callback?code=test"]' 30 ||
  fail "page did not receive the start-up link from get_startup_deeplink"
echo "ok: get_startup_deeplink gave the start-up link"
wait_for "$STDOUT" 'SMOKE version "0.1.2"' 10 || fail "app.version did not answer 0.1.2"
wait_for "$STDOUT" 'SMOKE refused refused: command "shell.run" is not allowed' 10 ||
  fail "a command outside the allow-list was not refused"
wait_for "$STDOUT" "SMOKE listening" 10 || fail "page never subscribed to deep-link://new-url"

# 2. Screenshot of the rendered page: retake until the window area shows something other than
# one flat colour (the first frames after load can still be blank), for at most 40 s.
shown=0
for _ in $(seq 1 40); do
  import -window root "$OUT/sign-in.png"
  spread=$(convert "$OUT/sign-in.png" -crop 1200x800+0+0 -colorspace Gray \
    -format '%[fx:standard_deviation]' info:)
  if awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }'; then shown=1; break; fi
  sleep 1
done
[ "$shown" = 1 ] || fail "the window stayed blank (deviation $spread)"
echo "ok: screenshot $OUT/sign-in.png"

# 3. Raw messages that are not a pennix: address are ignored.
"$SEND_RAW" "$SOCKET" $'open https://evil.example/?x=1\n' || fail "cannot reach the socket"
"$SEND_RAW" "$SOCKET" $'run something\n' || fail "cannot reach the socket"
wait_for "$LOG" "ignored a handed-over address that is not a desktop link" 10 ||
  fail "foreign address not reported as ignored"
wait_for "$LOG" "ignored a malformed hand-over message" 10 || fail "junk not reported as ignored"

# 4. A second start hands its link over and ends with status 0.
set +e
timeout 30 "$PENNIX" "pennix://auth/callback?code=second" >"$OUT/second.out" 2>&1
status=$?
set -e
[ "$status" -eq 0 ] || fail "second start ended with status $status: $(cat "$OUT/second.out")"
wait_for "$STDOUT" 'SMOKE new-url ["pennix://auth/callback?code=second"]' 20 ||
  fail "page did not receive the handed-over link as deep-link://new-url"
echo "ok: second start exited 0 and the page got deep-link://new-url"
if grep -F "SMOKE new-url" "$STDOUT" | grep -vqF 'pennix://auth/callback?code=second'; then
  fail "an ignored message reached the page"
fi
echo "ok: non-pennix messages never reached the page"

# 5. A second start without a link only raises the window.
timeout 30 "$PENNIX" >"$OUT/third.out" 2>&1 || fail "second start without a link failed"
kill -0 "$pid" 2>/dev/null || fail "the first window is gone"

# 6. Web addresses leave the window for the default browser; downloads land in the folder.
timeout 30 "$PENNIX" "pennix://test/routing" >/dev/null 2>&1 || fail "routing hand-over failed"
for address in https://example.com/blank-target https://example.com/window-open \
  https://example.com/same-window; do
  wait_for "$OPENED" "$address" 20 || fail "$address did not reach the default browser"
done
echo "ok: target=_blank links, window.open and in-window navigation went to the browser"
wait_for "$STDOUT" "SMOKE file-refused" 10 || fail "file: address not refused by open-external"
wait_for "$STDOUT" "SMOKE still-on app://localhost" 20 || fail "the window left the app origin"
wait_for "$TMP/downloads/expenses.csv" "12.5,USD" 20 || fail "download not saved"
[ ! -e "$TMP/expenses.csv" ] || fail "download escaped the download folder"
echo "ok: file: refused, window stayed on the app origin, blob download saved"

# 7. Restart: the same executable with the same arguments, then this process ends with 0.
timeout 30 "$PENNIX" "pennix://test/restart" >/dev/null 2>&1 || fail "restart hand-over failed"
set +e
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
status=$?
set -e
pid=""
[ "$status" -eq 0 ] || fail "the restarted process ended with status $status"
count() { grep -cF -- "$2" "$1" 2>/dev/null || true; }
for _ in $(seq 1 900); do
  [ "$(count "$STDOUT" 'SMOKE startup ["pennix://auth/callback?code=test"]')" -ge 2 ] && break
  sleep 0.1
done
[ "$(count "$LOG" "page loaded: app://localhost/en/sign-in/")" -ge 2 ] ||
  fail "no page loaded after the restart"
[ "$(count "$STDOUT" 'SMOKE startup ["pennix://auth/callback?code=test"]')" -ge 2 ] ||
  fail "the restarted process did not get the same start-up link"
echo "ok: restart started the program again with the same arguments"

# 8. Exit through the process service: the window ends and gives its socket back.
timeout 30 "$PENNIX" "pennix://test/exit" >/dev/null 2>&1 || fail "exit hand-over failed"
for _ in $(seq 1 300); do [ -S "$SOCKET" ] || break; sleep 0.1; done
[ ! -S "$SOCKET" ] || fail "the window did not exit"
echo "ok: process.exit ended the window"

# 9. The log never holds a code.
if grep -qE "code=|evil.example/\?" "$LOG"; then fail "the log holds a code or query"; fi
echo "ok: log without codes"
echo "PASS"
