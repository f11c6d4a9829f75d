#!/usr/bin/env python3
"""Spoken held-out English for the recogniser benchmark: turns each held-out sentence into the
words a person says (numbers in words), speaks it with espeak-ng in several voices and speeds,
and writes the list the benchmark reads: wav path, reference words, corpus line.

Also checks that no spoken sentence is in the language model's own source corpus.

    speech.py --heldout en.tsv --model-corpus corpus.txt --out DIR
"""
import argparse
import os
import re
import subprocess
import sys

UNITS = ("zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
         "fifteen sixteen seventeen eighteen nineteen").split()
TENS = "_ _ twenty thirty forty fifty sixty seventy eighty ninety".split()
ORD = {1: "first", 2: "second", 3: "third", 4: "fourth", 5: "fifth", 6: "sixth", 7: "seventh",
       8: "eighth", 9: "ninth", 10: "tenth", 11: "eleventh", 12: "twelfth", 20: "twentieth",
       30: "thirtieth"}
VOICES = [("en-us", 150), ("en-us", 185), ("en", 165), ("en-us+m3", 160)]


def say(n):
    if n < 20:
        return UNITS[n]
    if n < 100:
        t, u = divmod(n, 10)
        return TENS[t] + ("" if u == 0 else " " + UNITS[u])
    if n < 1000:
        h, r = divmod(n, 100)
        return UNITS[h] + " hundred" + ("" if r == 0 else " and " + say(r))
    th, r = divmod(n, 1000)
    return say(th) + " thousand" + ("" if r == 0 else (" and " if r < 100 else " ") + say(r))


def spoken(sentence):
    s = sentence.lower().replace("$", " dollars ").replace("€", " euros ")
    s = re.sub(r"(\d+)(st|nd|rd|th)\b", lambda m: ORD.get(int(m.group(1)), say(int(m.group(1)))), s)
    s = re.sub(r"(\d+)[.,](\d\d)\b", lambda m: say(int(m.group(1))) + " " + say(int(m.group(2))), s)
    s = re.sub(r"\d+", lambda m: say(int(m.group(0))), s)
    s = re.sub(r"[^a-z' ]", " ", s)
    return " ".join(s.split())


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
