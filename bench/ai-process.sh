#!/usr/bin/env bash
# ai-process latency for a 10-second recording in the desktop web view's format (audio/mp4, AAC):
# decode, transcribe and interpret timed separately, the whole request, and interpretation alone
# per sentence. Targets: the whole request under 3 s, interpretation under 1 ms per sentence.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN="$BUILD/server/src/functions/ai_process_bench"
if [ ! -x "$BIN" ]; then
  cmake --build "$BUILD" -j2 --target ai_process_bench >/dev/null
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
espeak-ng -v en-us -w "$dir/speech.wav" \
  "I had lunch with Thomas today and the restaurant bill came to twenty five euros, and then I paid fifteen dollars for a taxi yesterday"
# exactly ten seconds: the speech, then silence
ffmpeg -nostdin -loglevel error -i "$dir/speech.wav" -af apad -t 10 -ar 48000 -ac 1 -c:a aac -b:a 64k "$dir/recording.m4a"
"$BIN" "$dir/recording.m4a" "audio/mp4"
