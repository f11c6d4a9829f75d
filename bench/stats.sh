#!/usr/bin/env bash
# Stats screen: recomputation of every derived value for 50 000 expenses (Node and Chromium),
# the CSV export of 50 000 rows with its memory given back. Its first draw with 50 000
# expenses is measured beside Home's by bench/home.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
node bench/home/build.mjs "$out" bench/stats/stats-bench.ts StatsBench stats-bench || exit 1
node bench/stats/run.mjs "$out"
