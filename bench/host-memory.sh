#!/usr/bin/env bash
# Peak resident memory of the desktop program after sign-in, with Home drawn for a large account
# (the real window under Xvfb against its own backend).
set -uo pipefail
cd "$(dirname "$0")/.."
export BUILD=${BUILD:-build}
export DBUS_SESSION_BUS_ADDRESS=disabled: PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
for exe in "$BUILD/host/pennix-test" "$BUILD/server/pennix-backend"; do
  [ -x "$exe" ] || { echo "host memory: skipped ($exe is not built)"; exit 0; }
done
cd e2e && xvfb-run -a -s "-screen 0 1280x900x24" npx playwright test -c playwright.bench.config.ts --reporter=list 2>&1 |
  grep -E "pennix peak|picture of|✘|Error|failed" || { echo "host memory: no figure"; exit 1; }
