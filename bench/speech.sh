#!/usr/bin/env bash
# The offline recogniser on held-out English spoken by espeak-ng (several voices and speeds):
# word error rate and items exactly right after interpretation. None of the sentences is in the
# language model's source (checked by speech.py).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN="$BUILD/server/src/functions/speech_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" -j2 --target speech_bench >/dev/null
SPEECH="$BUILD/server/src/functions/speech"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 bench/speech.py --heldout server/src/interpret/corpus/held-out/en.tsv \
  --model-corpus "$SPEECH/corpus.txt" --out "$dir"
"$BIN" "$SPEECH/expenses.lm.bin" "$SPEECH/expenses.dict" "$dir/list.tsv" \
  server/src/interpret/corpus/held-out/en.tsv
