#!/usr/bin/env bash
# Home screen: recomputation of every derived value for 50 000 expenses (Node and Chromium),
# and the time from navigation to a drawn Home screen with 50 000 expenses.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0

node bench/home/build.mjs "$out" || exit 1
node bench/home/recompute.mjs "$out" || status=1

if [ -x "$BUILD/server/pennix-backend" ] && [ -f ui/dist/en/account/index.html ]; then
  BUILD=$BUILD node bench/home/first-draw.mjs "$out" || status=1
else
  echo "home first draw: skipped (needs $BUILD/server/pennix-backend and ui/dist)"
fi
exit $status
