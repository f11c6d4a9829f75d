#!/usr/bin/env python3
"""Spoken held-out English for the recogniser benchmark: turns each held-out sentence into the
words a person says (numbers in words), speaks it with espeak-ng in several voices and speeds,
and writes the list the benchmark reads: wav path, reference words, corpus line.

Also checks that no spoken sentence is in the language model's own source corpus.

    speech.py --heldout en.tsv --model-corpus corpus.txt --out DIR
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server", "speech"))
from spoken import spoken  # noqa: E402

VOICES = [("en-us", 150), ("en-us", 185), ("en", 165), ("en-us+m3", 160)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heldout", required=True)
    ap.add_argument("--model-corpus", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    source = set(l.strip() for l in open(a.model_corpus, encoding="utf-8"))
    rows = []
    line_no = 0
    for line in open(a.heldout, encoding="utf-8"):
        line_no += 1
        if not line.strip() or line.startswith("#") or line.startswith("@") or "\t" not in line:
            continue
        text = spoken(line.split("\t")[0].lstrip("!"))
        if text in source:
            print("speech.py: held-out sentence found in the model's source: " + text, file=sys.stderr)
            return 1
        for voice, speed in VOICES:
            wav = os.path.join(a.out, "%d-%s-%d.wav" % (line_no, voice.replace("+", "_"), speed))
            raw = wav[:-4] + ".raw"
            subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", wav, text], check=True)
            subprocess.run(["sox", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                            "-t", "raw", raw], check=True)
            rows.append("%s\t%s\t%d\t%s-%d" % (raw, text, line_no, voice, speed))
    with open(os.path.join(a.out, "list.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    print("speech.py: %d recordings of %d sentences, none in the model's source" %
          (len(rows), len(rows) // len(VOICES)), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
