#!/usr/bin/env python3
"""Spoken held-out English for the recogniser benchmark: turns each held-out sentence into the
words a person says (numbers in words), speaks it in several synthetic voices and speeds of two
families (espeak-ng's formant voices, Festival's diphone and HTS voices: each family fails in its
own way, so a model tuned to one does not pass for good on the other), and writes the list the
benchmark reads: raw audio path, reference words, corpus line, voice, family.

Also checks that no spoken sentence is in the language model's own source corpus.

    speech.py --heldout en.tsv --model-corpus corpus.txt --out DIR [--families espeak-ng,festival]
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server", "speech"))
from spoken import spoken  # noqa: E402

# (family, voice, speed): espeak-ng words per minute; Festival a tempo factor (above 1 faster).
VOICES = [("espeak-ng", "en-us", 150), ("espeak-ng", "en-us", 185), ("espeak-ng", "en", 165),
          ("espeak-ng", "en-us+m3", 160),
          ("festival", "cmu_us_slt_arctic_hts", 1.0), ("festival", "cmu_us_slt_arctic_hts", 1.15),
          ("festival", "kal_diphone", 1.0), ("festival", "kal_diphone", 0.85)]

RAW = ["-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw"]


def speak(family, voice, speed, text, wav, raw):
    if family == "espeak-ng":
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", wav, text], check=True)
        subprocess.run(["sox", wav] + RAW + [raw], check=True)
        return
    # Festival's HTS voice ignores Duration_Stretch, so the tempo changes after synthesis (sox
    # keeps the pitch) for every Festival voice alike.
    subprocess.run(["text2wave", "-eval", "(voice_%s)" % voice, "-o", wav], input=text.encode(), check=True)
    effects = [] if speed == 1.0 else ["tempo", "-s", str(speed)]
    subprocess.run(["sox", wav] + RAW + [raw] + effects, check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heldout", required=True)
    ap.add_argument("--model-corpus", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--families", default="espeak-ng,festival")
    a = ap.parse_args()
    families = a.families.split(",")
    if "festival" in families and not shutil.which("text2wave"):
        print("speech.py: text2wave (festival) is missing: espeak-ng voices only", file=sys.stderr)
        families.remove("festival")
    voices = [v for v in VOICES if v[0] in families]
    source = set(l.strip() for l in open(a.model_corpus, encoding="utf-8"))
    rows = []
    line_no = 0
    sentences = 0
    for line in open(a.heldout, encoding="utf-8"):
        line_no += 1
        if not line.strip() or line.startswith("#") or line.startswith("@") or "\t" not in line:
            continue
        text = spoken(line.split("\t")[0].lstrip("!"))
        if text in source:
            print("speech.py: held-out sentence found in the model's source: " + text, file=sys.stderr)
            return 1
        sentences += 1
        for family, voice, speed in voices:
            wav = os.path.join(a.out, "%d-%s-%s.wav" % (line_no, voice.replace("+", "_"), speed))
            raw = wav[:-4] + ".raw"
            speak(family, voice, speed, text, wav, raw)
            rows.append("%s\t%s\t%d\t%s-%s\t%s" % (raw, text, line_no, voice, speed, family))
    with open(os.path.join(a.out, "list.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    print("speech.py: %d recordings of %d sentences (%s), none in the model's source" %
          (len(rows), sentences, ", ".join(families)), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
