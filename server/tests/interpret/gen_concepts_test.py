#!/usr/bin/env python3
"""The concept table generator on a tiny WordNet and a tiny bilingual dictionary written here:
hypernym chains (ordinary and instance) up to the nearest anchor, the depth bound, the sense
order, the stopping anchor, and the carry-over of French and Arabic headwords through their
English translations (hand-written English words included).

  gen_concepts_test.py path/to/gen_concepts.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1) if len(sys.argv) > 1 else None

# offset: (lemmas, hypernyms, instance hypernyms)
SYNSETS = {
    "00000001": (["food"], [], []),
    "00000002": (["beverage", "drink"], ["00000001"], []),
    "00000003": (["coffee"], ["00000002"], []),
    "00000004": (["espresso"], ["00000003"], []),
    "00000005": (["brand_coffee"], [], ["00000004"]),  # an instance, three below the anchor
    "00000010": (["conveyance"], [], []),
    "00000011": (["car", "auto"], ["00000010"], []),
    "00000012": (["cab"], ["00000011"], []),
    "00000013": (["minicab"], ["00000012"], []),
    "00000014": (["gypsy_cab"], ["00000013"], []),
    "00000015": (["deep_cab"], ["00000014"], []),  # five below: too deep
    "00000016": (["rare_cab"], ["00000012"], []),  # three below, rare
    "00000017": (["said_cab"], ["00000012"], []),  # as rare, but a dictionary says it
    "00000020": (["person"], [], []),
    "00000021": (["barista"], ["00000020"], []),
    "00000022": (["coffee_lover"], ["00000021", "00000003"], []),  # person is nearer
    "00000030": (["discipline"], [], []),
    "00000031": (["pharmacy_subject"], ["00000030"], []),
    "00000032": (["shop"], [], []),
    "00000033": (["pharmacy_shop"], ["00000032"], []),
    "00000040": (["bank_money"], [], []),
    "00000041": (["bank_drink"], ["00000002"], []),
}

# lemma: (senses in frequency order, tagged sense count)
INDEX = {
    "food": (["00000001"], 1),
    "beverage": (["00000002"], 1),
    "drink": (["00000002"], 1),
    "coffee": (["00000003"], 1),
    "espresso": (["00000004"], 1),
    "brand_coffee": (["00000005"], 1),
    "conveyance": (["00000010"], 1),
    "car": (["00000011"], 1),
    "auto": (["00000011"], 1),
    "cab": (["00000012"], 1),
    "minicab": (["00000013"], 0),
    "gypsy_cab": (["00000014"], 1),
    "deep_cab": (["00000015"], 1),
    "rare_cab": (["00000016"], 0),
    "said_cab": (["00000017"], 0),
    "person": (["00000020"], 1),
    "barista": (["00000021"], 1),
    "coffee_lover": (["00000022"], 1),
    "pharmacy": (["00000031", "00000033"], 2),
    "shop": (["00000032"], 1),
    "bank": (["00000040", "00000041"], 2),
}

ANCHORS = """# fixture anchors
cafe | beverage#1
transport | conveyance
shopping | shop#1
health | pharmacy#2
- | person
"""

HAND_ENGLISH = """[concept transport]
tram
[concept bills]
electricity bill
"""

# headword: (first line, translation lines)
FRENCH = {
    "boisson": ("boisson /bwasɔ̃/ <n, fem>", ["1. drink", "2. beverage"]),
    "boire": ("boire /bwaʀ/ <v>", ["drink"]),
    "tramway": ("tramway /tʀamwɛ/ <n, masc>", ["tram"]),
    "entrée": ("entrée /ɑ̃tʀe/ <n, fem>", ["entrance, hall, cab"]),
    "barista": ("barista /baʀista/ <n, masc>", ["coffee"]),
}
ARABIC = {
    "السيارة": ("السيارة /ʔassajjˈaːra/", ["1. Car", "2. Auto"]),
    "إبريق": ("إبريق /ʔibriːq/", ["said cab"]),
}


def write_wordnet(folder):
    with open(os.path.join(folder, "data.noun"), "w", encoding="latin-1") as f:
        f.write("  1 This fixture stands in for WordNet's licence header.\n")
        for offset, (lemmas, hyper, inst) in SYNSETS.items():
            words = " ".join(f"{w} 0" for w in lemmas)
            ptrs = [f"@ {h} n 0000" for h in hyper] + [f"@i {h} n 0000" for h in inst]
            f.write(
                f"{offset} 13 n {len(lemmas):02x} {words} {len(ptrs):03d} "
                f"{' '.join(ptrs)} | a gloss\n".replace("  ", " ")
            )
    with open(os.path.join(folder, "index.noun"), "w", encoding="latin-1") as f:
        f.write("  1 This fixture stands in for WordNet's licence header.\n")
        for lemma, (offsets, tagged) in sorted(INDEX.items()):
            f.write(
                f"{lemma} n {len(offsets)} 1 @ {len(offsets)} {tagged} {' '.join(offsets)}  \n"
            )


B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def b64(v):
    out = ""
    while True:
        out = B64[v % 64] + out
        v //= 64
        if v == 0:
            return out


def write_dict(prefix, entries):
    data = b""
    index = ["00databaseshort\tA\tA"]
    for head, (first, lines) in entries.items():
        text = (first + "\n" + "\n".join(lines) + "\n").encode()
        index.append(f"{head}\t{b64(len(data))}\t{b64(len(text))}")
        data += text
    with open(prefix + ".dict", "wb") as f:
        f.write(data)
    with open(prefix + ".index", "w", encoding="utf-8") as f:
        f.write("\n".join(index) + "\n")


def read_table(path):
    table, concept = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[concept "):
                concept = line[len("[concept ") : -1]
            elif line:
                table[line] = concept
    return table


class Generator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        write_wordnet(d)
        with open(os.path.join(d, "anchors.txt"), "w", encoding="utf-8") as f:
            f.write(ANCHORS)
        with open(os.path.join(d, "en.words"), "w", encoding="utf-8") as f:
            f.write(HAND_ENGLISH)
        write_dict(os.path.join(d, "fr-en"), FRENCH)
        write_dict(os.path.join(d, "ar-en"), ARABIC)
        out = os.path.join(d, "table.words")
        subprocess.run(
            [sys.executable, GENERATOR, "--wordnet", d, "--anchors", os.path.join(d, "anchors.txt"),
             "--english-words", os.path.join(d, "en.words"), "--dict", "fr=" + os.path.join(d, "fr-en"),
             "--dict", "ar=" + os.path.join(d, "ar-en"), "--text", out,
             "--out", os.path.join(d, "table.cpp")],
            check=True, capture_output=True,
        )
        cls.table = read_table(out)
        with open(os.path.join(d, "table.cpp"), encoding="utf-8") as f:
            cls.source = f.read()

    def test_entries(self):
        cases = [
            # the hypernym chain up to the nearest anchor
            ("coffee", "cafe"),
            ("espresso", "cafe"),
            ("brand coffee", "cafe"),  # through an instance pointer
            ("car", "transport"),
            ("auto", "transport"),  # every lemma of the synset
            ("gypsy cab", "transport"),  # four below its anchor
            ("deep cab", None),  # five below
            ("rare cab", None),  # rare in WordNet's texts and said by no dictionary
            ("said cab", "transport"),  # as rare, but a dictionary translates to it
            # a stopping anchor nearer than a concept
            ("barista", None),
            ("coffee lover", None),
            # the first sense decides; the second only when the first reaches no anchor
            ("pharmacy", "health"),
            ("bank", "cafe"),
            # plurals the interpreter's stemming would not reach
            ("coffees", None),
            ("pharmacies", "health"),
            # French nouns through their translations, hand-written English words included
            ("boisson", "cafe"),
            ("boire", None),  # a verb
            ("tramway", "transport"),
            ("entree", None),
            ("entrée", None),  # one translation of three is a thing: not what it means
            # Arabic with and without its article
            ("السيارة", "transport"),
            ("سيارة", "transport"),
            ("إبريق", "transport"),
        ]
        for word, concept in cases:
            with self.subTest(word=word):
                self.assertEqual(self.table.get(word), concept)

    def test_english_homograph_keeps_its_english_reading(self):
        # "barista" is an English word that reaches no concept; the French entry may not give it
        # one through its translation
        self.assertNotIn("barista", self.table)

    def test_source_holds_the_table(self):
        self.assertIn("kGeneratedConcepts", self.source)
        self.assertIn("[concept cafe]\n", self.source)
        self.assertIn("\nespresso\n", self.source)


if __name__ == "__main__":
    unittest.main()
