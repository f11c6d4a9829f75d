#!/usr/bin/env python3
"""Estimates a back-off n-gram language model (ARPA format) from a sentence corpus, with
absolute discounting (discount from the count-of-counts of each order), and writes the
pronunciation dictionary of its words from the full English dictionary.

    ngram.py --order 3 --corpus corpus.txt --arpa out.arpa --cmudict cmudict.dict --dict out.dict
"""
import argparse
import math
import sys
from collections import defaultdict

BOS, EOS = "<s>", "</s>"


def read_sentences(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words:
                yield words


def count_ngrams(sentences, order):
    counts = [None] + [defaultdict(int) for _ in range(order)]
    for words in sentences:
        seq = [BOS] + words + [EOS]
        for n in range(1, order + 1):
            for i in range(len(seq) - n + 1):
                gram = tuple(seq[i:i + n])
                if n == 1 and gram == (BOS,):
                    continue
                counts[n][gram] += 1
    return counts


def discount_for(counts_n):
    n1 = sum(1 for c in counts_n.values() if c == 1)
    n2 = sum(1 for c in counts_n.values() if c == 2)
    if n1 == 0:
        return 0.5
    d = n1 / (n1 + 2.0 * n2)
    return min(max(d, 0.1), 0.9)


def estimate(counts, order):
    """Returns (probs, backoffs): dicts per order of log10 values."""
    vocab = [g[0] for g in counts[1]]
    total = float(sum(counts[1].values()))
    # unigrams: discounted, the freed mass spread evenly (no unknown words in this model)
    d1 = discount_for(counts[1])
    probs = [None] + [dict() for _ in range(order)]
    backoffs = [None] + [dict() for _ in range(order)]
    freed = d1 * len(counts[1]) / total
    uniform = freed / len(vocab)
    p1 = {}
    for g, c in counts[1].items():
        p1[g] = (c - d1) / total + uniform
    p1[(BOS,)] = 0.0
    probs[1] = p1

    def lower_prob(gram):
        """Probability of gram[-1] after gram[:-1] with back-off, from lower orders."""
        n = len(gram)
        if n == 1:
            return p1[gram]
        if gram in probs[n]:
            return probs[n][gram]
        ctx = gram[:-1]
        bo = backoffs[n - 1].get(ctx, 1.0)
        return bo * lower_prob(gram[1:])

    for n in range(2, order + 1):
        d = discount_for(counts[n])
        ctx_total = defaultdict(int)
        ctx_types = defaultdict(int)
        followers = defaultdict(list)
        for g, c in counts[n].items():
            ctx_total[g[:-1]] += c
            ctx_types[g[:-1]] += 1
            followers[g[:-1]].append(g)
        pn = probs[n]
        for g, c in counts[n].items():
            pn[g] = (c - d) / ctx_total[g[:-1]]
        # back-off weights of the contexts (order n-1 grams)
        bon = backoffs[n - 1]
        for ctx, grams in followers.items():
            seen_p = sum(pn[g] for g in grams)
            seen_lower = sum(lower_prob(g[1:]) for g in grams)
            left = 1.0 - seen_p
            denom = 1.0 - seen_lower
            if denom <= 1e-12 or left <= 1e-12:
                bon[ctx] = 1e-6
            else:
                bon[ctx] = left / denom
    return probs, backoffs


def write_arpa(path, probs, backoffs, order):
    def lg(x):
        return -99.0 if x <= 0 else math.log10(x)

    with open(path, "w", encoding="utf-8") as f:
        f.write("\\data\\\n")
        for n in range(1, order + 1):
            f.write("ngram %d=%d\n" % (n, len(probs[n])))
        for n in range(1, order + 1):
            f.write("\n\\%d-grams:\n" % n)
            for g in sorted(probs[n]):
                p = -99.0 if g == (BOS,) else lg(probs[n][g])
                line = "%.6f %s" % (p, " ".join(g))
                if n < order:
                    bo = backoffs[n].get(g)
                    if bo is not None:
                        line += " %.6f" % lg(bo)
                    elif n < order:
                        line += " 0.000000"
                f.write(line + "\n")
        f.write("\n\\end\\\n")


def write_dict(path, words, dict_paths):
    pron = defaultdict(list)
    for dict_path in dict_paths:
        read_prons(dict_path, pron)
    return write_prons(path, words, pron)


def read_prons(dict_path, pron):
    with open(dict_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            w = parts[0]
            base = w.split("(")[0]
            pron[base].append(" ".join(parts[1:]))


def class_members(path):
    """The member words of a class file (LMCLASS name / word [weight] / END name)."""
    members = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] not in ("LMCLASS", "END"):
                members.append(parts[0])
    return members


def write_prons(path, words, pron):
    missing = []
    with open(path, "w", encoding="utf-8") as f:
        for w in sorted(set(words)):
            if w in (BOS, EOS) or w.startswith("["):  # class tags are not said
                continue
            if w not in pron:
                missing.append(w)
                continue
            for i, p in enumerate(pron[w]):
                f.write("%s %s\n" % (w if i == 0 else "%s(%d)" % (w, i + 1), p))
    return missing


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--order", type=int, default=3)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--arpa", required=True)
    ap.add_argument("--cmudict", required=True)
    ap.add_argument("--dict", required=True)
    ap.add_argument("--extra", action="append", default=[], help="more pronunciations")
    ap.add_argument("--classes", help="class file whose members the dictionary needs too")
    a = ap.parse_args()
    sentences = list(read_sentences(a.corpus))
    counts = count_ngrams(sentences, a.order)
    probs, backoffs = estimate(counts, a.order)
    write_arpa(a.arpa, probs, backoffs, a.order)
    words = [g[0] for g in counts[1]] + (class_members(a.classes) if a.classes else [])
    missing = write_dict(a.dict, words, [a.cmudict] + a.extra)
    if missing:
        print("ngram.py: words without pronunciation: " + " ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
