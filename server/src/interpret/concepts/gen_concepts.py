#!/usr/bin/env python3
"""Builds the interpreter's concept table (thing -> spending concept) from WordNet's nouns and
the bilingual dictionaries in dictd form, and writes it as a C++ source holding one word-file
text ("[concept X]" sections), which the lexicon reads under the hand-written words.

  gen_concepts.py --wordnet DIR --anchors FILE [--english-words en.words]
                  [--dict fr=/usr/share/dictd/freedict-fra-eng ...] --out FILE.cpp
                  [--text FILE.words]

English: a noun takes the concept of the nearest anchor on the hypernym chain of its most
frequent sense; the second sense is looked at only when the first reaches no anchor. Other
languages: a headword takes the concept most of its English translations agree on, read in the
English table (WordNet's, with the hand-written English words over it).
"""
import argparse
import gzip
import os
import re
import sys
import time
from collections import Counter, defaultdict

# How far below its anchor a synset may lie: deeper ones are specialist kinds ("a Bessemer
# converter is a device") nobody names when telling what they spent.
MAX_DEPTH = 4
MAX_WORDS = 2
LEMMA_RE = re.compile(r"^[a-z][a-z'-]*(_[a-z][a-z'-]*)?$")


def read_wordnet(folder):
    synsets = {}  # offset -> (lemmas, hypernym offsets)
    with open(os.path.join(folder, "data.noun"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("  "):
                continue  # the licence header
            p = line.split(" ")
            n = int(p[3], 16)
            lemmas = [re.sub(r"\(.*\)$", "", p[4 + 2 * i]) for i in range(n)]
            i = 4 + 2 * n
            pointers = int(p[i])
            i += 1
            hypernyms = []
            for _ in range(pointers):
                symbol, offset, pos = p[i], p[i + 1], p[i + 2]
                i += 4
                if symbol in ("@", "@i") and pos == "n":
                    hypernyms.append(offset)
            synsets[p[0]] = (lemmas, hypernyms)
    senses = {}  # lemma -> (synset offsets in frequency order, tagged sense count)
    with open(os.path.join(folder, "index.noun"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("  "):
                continue
            p = line.split()
            count = int(p[2])
            senses[p[0]] = (p[-count:], int(p[-count - 1]))
    plurals = {}
    exc = os.path.join(folder, "noun.exc")
    if os.path.exists(exc):
        with open(exc, encoding="latin-1") as f:
            for line in f:
                p = line.split()
                if len(p) >= 2:
                    plurals.setdefault(p[1], []).append(p[0])
    return synsets, senses, plurals


def read_anchors(path, senses):
    anchors = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0] if line.lstrip().startswith("#") else line
            line = line.strip()
            if not line:
                continue
            concept, _, ref = (x.strip() for x in line.partition("|"))
            lemma, _, sense = ref.partition("#")
            offsets = senses.get(lemma, ([], 0))[0]
            k = int(sense or "1")
            if k < 1 or k > len(offsets):
                sys.exit(f"{path}:{number}: {ref} is not a noun sense of WordNet")
            anchors[offsets[k - 1]] = concept
    return anchors


def concept_of_synset(offset, synsets, anchors, memo, max_depth=MAX_DEPTH):
    """The concept of the nearest anchor above the synset (breadth first), with its depth."""
    if offset in memo:
        return memo[offset]
    seen = {offset}
    level = [offset]
    found = None
    for depth in range(max_depth + 1):
        for o in level:
            if o in anchors:
                found = (anchors[o], depth)
                break
        if found or not level:
            break
        nxt = []
        for o in level:
            for h in synsets[o][1]:
                if h not in seen:
                    seen.add(h)
                    nxt.append(h)
        level = nxt
    result = found if found and found[0] != "-" else None
    memo[offset] = result
    return result


def plural_forms(word):
    # The interpreter's own stemming takes a final "s" off; only the other plurals are written.
    if re.search(r"(ss|x|z|ch|sh)$", word):
        return [word + "es"]
    if re.search(r"[^aeiou]y$", word):
        return [word[:-1] + "ies"]
    return []


def english_table(synsets, senses, plurals, anchors, everyday):
    memo = {}
    table = {}
    for lemma, (offsets, tagged) in senses.items():
        if not LEMMA_RE.match(lemma) or len(lemma) < 3:
            continue
        found = concept_of_synset(offsets[0], synsets, anchors, memo)
        if found is None and len(offsets) > 1:
            # "pharmacy" is first the discipline, then the shop: the second sense counts when
            # the first reaches no anchor
            found = concept_of_synset(offsets[1], synsets, anchors, memo)
        if found is None:
            continue
        # Only words people say: seen in WordNet's sense-tagged texts, given as a translation by
        # one of the dictionaries, or the anchor's own words and their direct kinds. The rest
        # (thousands of specialist kinds of devices) would only weigh on the table.
        if tagged > 0 or lemma in everyday or found[1] <= 1:
            table[lemma] = found[0]
    for lemma, concept in list(table.items()):
        if "_" in lemma:
            continue
        for p in plural_forms(lemma) + plurals.get(lemma, []):
            if LEMMA_RE.match(p) and p not in senses:
                table.setdefault(p, concept)
    return table


def read_hand_english(path):
    table = {}
    concept = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                name = line.strip("[]").split()
                concept = name[1] if len(name) == 2 and name[0] == "concept" else None
                continue
            if concept:
                table[line.lower().replace(" ", "_")] = concept
    return table


B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def b64(s):
    v = 0
    for ch in s:
        v = v * 64 + B64.index(ch)
    return v


def read_dict(prefix):
    """Headword -> (first line, translation lines) of a dictd dictionary."""
    data_path = prefix + ".dict.dz"
    if os.path.exists(data_path):
        with gzip.open(data_path) as f:
            data = f.read()
    else:
        with open(prefix + ".dict", "rb") as f:
            data = f.read()
    entries = []
    with open(prefix + ".index", encoding="utf-8") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) < 3 or p[0].startswith("00database"):
                continue
            text = data[b64(p[1]) : b64(p[1]) + b64(p[2])].decode("utf-8", "replace")
            lines = text.strip("\n").split("\n")
            entries.append((p[0], lines[0], lines[1:]))
    return entries


def translations(lines):
    out = []
    for line in lines:
        line = re.sub(r"^\s*\d+\.\s*", "", line)
        line = re.sub(r"\([^)]*\)|\[[^]]*\]|<[^>]*>", "", line)
        for t in re.split(r"[,;]", line):
            t = t.strip().lower()
            t = re.sub(r"^(a|an|the|to) ", "", t)
            if t:
                out.append(t.replace(" ", "_"))
    return out


def carry(entries, english, english_words, lang):
    table = {}
    for head, first, lines in entries:
        if lang == "fr" and "<n" not in first:
            continue  # the French dictionary marks its nouns; the others do not
        word = head.strip().lower()
        if not word or any(c.isdigit() for c in word) or len(word.split()) > MAX_WORDS:
            continue
        votes = Counter()
        order = {}
        said = translations(lines)
        for t in said:
            c = english.get(t) or (english.get(t[:-1]) if t.endswith("s") else None)
            if c:
                votes[c] += 1
                order.setdefault(c, len(order))
        if votes:
            best = max(votes, key=lambda c: (votes[c], -order[c]))
            # a concept for a minority of the senses ("entrada": entrance, portal, access,
            # admission) is not what the word mostly means
            if votes[best] * 2 >= len(said):
                # a headword that is also an English word keeps the concept only when one of
                # its English senses agrees ("journal"); "pain" is not bread to English ears
                if word in english_words and best not in english_words[word]:
                    continue
                table[word] = best
                # the Arabic dictionary lists nouns with their article; people also say them bare
                if lang == "ar" and word.startswith("\u0627\u0644") and len(word) > 4:
                    table.setdefault(word[2:], best)
    return table


def render(tables):
    by_concept = defaultdict(list)
    for lang, table in tables:
        for word, concept in table.items():
            by_concept[concept].append((lang, word.replace("_", " ")))
    out = []
    for concept in sorted(by_concept):
        out.append(f"[concept {concept}]")
        seen = set()
        for _lang, word in sorted(by_concept[concept]):
            if word not in seen:
                seen.add(word)
                out.append(word)
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wordnet", required=True)
    ap.add_argument("--anchors", required=True)
    ap.add_argument("--english-words")
    ap.add_argument("--dict", action="append", default=[])
    ap.add_argument("--out")
    ap.add_argument("--text")
    args = ap.parse_args()
    start = time.monotonic()

    synsets, senses, plurals = read_wordnet(args.wordnet)
    anchors = read_anchors(args.anchors, senses)
    dictionaries = [(spec.partition("=")[0], read_dict(spec.partition("=")[2])) for spec in args.dict]
    everyday = set()
    for _lang, entries in dictionaries:
        for _head, _first, lines in entries:
            everyday.update(translations(lines))
    generated = english_table(synsets, senses, plurals, anchors, everyday)
    english = dict(generated)
    if args.english_words:
        english.update(read_hand_english(args.english_words))
    # every English word, with the concepts of its first noun senses, nearest anchor at any depth
    english_words = defaultdict(set)
    for name in ("index.verb", "index.adj", "index.adv"):
        path = os.path.join(args.wordnet, name)
        if os.path.exists(path):
            with open(path, encoding="latin-1") as f:
                for line in f:
                    if not line.startswith("  "):
                        english_words[line.split(" ", 1)[0].replace("_", " ")]
    memo = {}
    for lemma, (offsets, _tagged) in senses.items():
        found = english_words[lemma.replace("_", " ")]
        for o in offsets[:3]:
            c = concept_of_synset(o, synsets, anchors, memo, max_depth=32)
            if c:
                found.add(c[0])

    tables = [("en", generated)]
    taken = set(generated)
    for lang, entries in dictionaries:
        carried = carry(entries, english, english_words, lang)
        carried = {w: c for w, c in carried.items() if w not in taken}
        taken.update(carried)
        tables.append((lang, carried))

    text = render(tables)
    if ")pennix_concepts\"" in text:
        sys.exit("a word holds the raw string delimiter")
    if args.text:
        with open(args.text, "w", encoding="utf-8") as f:
            f.write(text)
    if args.out:
        source = (
            "// Generated by concepts/gen_concepts.py from WordNet and the bilingual"
            " dictionaries: do not edit.\n"
            '#include "words_data.h"\n\n'
            "namespace pennix::functions::lexicon::words_data {\n\n"
            f'const char* const kGeneratedConcepts = R"pennix_concepts({text})pennix_concepts";\n\n'
            "}  // namespace pennix::functions::lexicon::words_data\n"
        )
        tmp = args.out + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(source)
        os.replace(tmp, args.out)
    counts = ", ".join(f"{lang} {len(t)}" for lang, t in tables)
    print(
        f"concept table: {sum(len(t) for _, t in tables)} entries ({counts}), "
        f"{len(text.encode())} bytes, {time.monotonic() - start:.2f} s"
    )


if __name__ == "__main__":
    main()
