#!/usr/bin/env bash
# Interpretation of typed sentences: items exactly right on the tuned and on the held-out corpus
# of each language, and the time per sentence (target under 1 ms). A third held-out set
# (held-out/third, its lines grouped under "# pattern: NAME" comments) is measured when it exists,
# per language and per pattern.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN="$BUILD/server/src/interpret/interpret_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" -j2 --target interpret_bench >/dev/null
"$BIN" server/src/interpret/corpus
