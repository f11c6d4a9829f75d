#!/usr/bin/env bash
# The offline recogniser on held-out English spoken by espeak-ng and Festival voices (several
# voices and speeds): word error rate and items exactly right after interpretation, per voice
# family. None of the sentences is in the language model's source (checked by speech.py).
#
# Beside the model as built, the same recordings go through the model as it was before it had
# classes, decoded the way it was then (the decoder's best hypothesis), so a change to either
# shows against the other in one run. SPEECH_BENCH_VERBOSE=1 lists the sentences missed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN="$BUILD/server/src/functions/speech_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" -j2 --target speech_bench >/dev/null
SPEECH="$BUILD/server/src/functions/speech"
CMUDICT=/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 bench/speech.py --heldout server/src/interpret/corpus/held-out/en.tsv \
  --model-corpus "$SPEECH/corpus.txt" --out "$dir"
# the model without classes: the same templates and corpus, currency and name words as words
mkdir -p "$dir/plain"
python3 server/speech/corpus.py --cmudict "$CMUDICT" --extra server/speech/extra.dict \
  --out "$dir/plain/corpus.txt" --words server/src/interpret/words/en.words \
  --corpus server/src/interpret/corpus/en.tsv 2>/dev/null
python3 server/speech/ngram.py --order 3 --corpus "$dir/plain/corpus.txt" \
  --arpa "$dir/plain/plain.arpa" --cmudict "$CMUDICT" --extra server/speech/extra.dict \
  --dict "$dir/plain/plain.dict"
sphinx_lm_convert -i "$dir/plain/plain.arpa" -o "$dir/plain/plain.lm.bin" >/dev/null 2>&1
"$BIN" "$dir/list.tsv" server/src/interpret/corpus/held-out/en.tsv \
  "before:$dir/plain/plain.lm.bin:$dir/plain/plain.dict:first:request" \
  "now:$SPEECH/expenses.lm.bin:$SPEECH/expenses.dict:read:request"
