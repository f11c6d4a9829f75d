#!/usr/bin/env bash
# The program users run has no test hooks: the names of the test settings are not in it, and a
# page script named by PENNIX_TEST_USER_SCRIPT never runs in its window. `pennix-test`, built
# from the same sources with the hooks, runs the same script: the check itself works.
# Usage: no_test_hooks_test.sh <pennix> <pennix-test>
set -euo pipefail
if [ -z "${PENNIX_HOOKS_INNER:-}" ]; then
  export PENNIX_HOOKS_INNER=1 DBUS_SESSION_BUS_ADDRESS=disabled:
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
RELEASE=$1 TESTBUILD=$2
TMP=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  for _ in 1 2 3 4 5; do rm -rf "$TMP" 2>/dev/null && break; sleep 1; done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$TMP"/*.out >&2 2>/dev/null || true
  exit 1
}
wait_for() { # file, fixed string, seconds
  for _ in $(seq 1 $(($3 * 10))); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# 1. The settings' names: in the test program, nowhere in the program users run.
strings "$TESTBUILD" >"$TMP/test.strings"
strings "$RELEASE" >"$TMP/release.strings"
for name in PENNIX_TEST_USER_SCRIPT PENNIX_TEST_BACKEND_URL __PENNIX_TEST_CONFIG__; do
  grep -qF "$name" "$TMP/test.strings" || fail "$name not found in $TESTBUILD (is the check broken?)"
  if grep -qF "$name" "$TMP/release.strings"; then fail "$RELEASE contains $name"; fi
done
echo "ok: the test settings are compiled into pennix-test only"

# 2. A run of each with the variables set. The script writes to the host log through the bridge
# as soon as the page starts; the log line "page loaded" comes after anything the page's start
# sent, so its presence without the marker proves the script did not run.
cat >"$TMP/hook.js" <<'JS'
window.pennixHost.invoke("log.write", { level: "info", message: "HOOK-RAN " + location.pathname });
JS
run() { # program, name → leaves the output in $TMP/name.out
  local home=$TMP/$2
  mkdir -p "$home"
  HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache \
    XDG_CONFIG_HOME=$home/config PENNIX_TEST_USER_SCRIPT=$TMP/hook.js \
    LANGUAGE= LC_ALL= LC_MESSAGES= LANG=C.UTF-8 \
    PENNIX_TEST_BACKEND_URL=http://127.0.0.1:9 "$1" >"$TMP/$2.out" 2>&1 &
  pid=$!
  wait_for "$TMP/$2.out" "page loaded: app://localhost/en/sign-in/" 90 || fail "$2: the page never loaded"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}
run "$TESTBUILD" test
grep -qF "HOOK-RAN /en/sign-in/" "$TMP/test.out" || fail "pennix-test did not run the page script"
echo "ok: pennix-test runs the page script"
run "$RELEASE" release
if grep -qF "HOOK-RAN" "$TMP/release.out"; then fail "pennix ran the page script"; fi
if grep -qF "test program" "$TMP/release.out"; then fail "pennix reports test settings"; fi
echo "ok: pennix ignores PENNIX_TEST_USER_SCRIPT"
echo "PASS"
