#!/usr/bin/env python3
"""Generates the sentence corpus of the expense language model: how people say what they spent,
owe or pay regularly, and how they correct it, in English, with amounts in number words.

The sentences come from templates whose slots are filled with the interpreter's own English
words (its everyday spending by concept, its wallet and recurrence phrases, read from
--words) beside the templates' own lists, plus the interpreter's English corpus (--corpus) as it
is said aloud. So a phrasing the interpreter learns is one the recogniser expects. The
templates keep most of the weight: they hold the function words ("for", "on", "a") that join
the slots, and a model made mostly of bare phrases loses them.

Every word must be in the pronunciation dictionary; sentences with other words are left out
(and reported). The output is deterministic (fixed seed).

    corpus.py --cmudict cmudict-en-us.dict --out corpus.txt [--count 60000]
              [--words en.words] [--corpus en.tsv]
"""
import argparse
import os
import random
import re
import sys

from spoken import spoken

UNITS = "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen " \
        "sixteen seventeen eighteen nineteen".split()
TENS = "_ _ twenty thirty forty fifty sixty seventy eighty ninety".split()


def say_number(n):
    """English words of 0 <= n < 1_000_000, with the "and" of British usage at random."""
    if n < 20:
        return UNITS[n]
    if n < 100:
        t, u = divmod(n, 10)
        return TENS[t] + ("" if u == 0 else " " + UNITS[u])
    if n < 1000:
        h, r = divmod(n, 100)
        head = ("a hundred" if h == 1 and random.random() < 0.2 else UNITS[h] + " hundred")
        if r == 0:
            return head
        return head + (" and " if random.random() < 0.4 else " ") + say_number(r)
    th, r = divmod(n, 1000)
    head = say_number(th) + " thousand"
    if r == 0:
        return head
    return head + (" and " if r < 100 and random.random() < 0.5 else " ") + say_number(r)


def amount_value():
    r = random.random()
    if r < 0.35:
        return random.randint(1, 30)
    if r < 0.65:
        return random.randint(10, 100)
    if r < 0.85:
        return random.randint(100, 999)
    if r < 0.95:
        return random.choice([5, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100, 120, 150, 200, 250, 300, 400, 500])
    return random.randint(1000, 5000)


CURRENCIES = ["euros", "euro", "dollars", "dollar", "pounds", "pound", "dirhams", "dirham", "bucks",
              "francs", "dinars", "pesos", "yen"]
CURRENCY_WEIGHTS = [20, 3, 20, 3, 10, 2, 14, 2, 3, 1, 1, 1, 1]


def currency():
    return random.choices(CURRENCIES, CURRENCY_WEIGHTS)[0]


def amount():
    v = amount_value()
    cur = currency()
    r = random.random()
    if r < 0.12 and cur in ("euros", "dollars", "pounds"):
        cents = random.choice([10, 20, 25, 30, 40, 50, 60, 75, 80, 90, 95, 99, 5, 15])
        sub = {"euros": "cents", "dollars": "cents", "pounds": "pence"}[cur]
        return "%s %s and %s %s" % (say_number(v), cur, say_number(cents), sub)
    if r < 0.2:
        cents = random.choice([20, 50, 80, 99, 25, 75])
        return "%s %s %s" % (say_number(v), cur, say_number(cents))
    if r < 0.26:
        return "%s point %s %s" % (say_number(v), random.choice(UNITS[1:10]), cur)
    if r < 0.32:
        return "%s %s" % (random.choice(["about", "around", "roughly", "almost", "just under", "just over"]),
                          "%s %s" % (say_number(v), cur))
    return "%s %s" % (say_number(v), cur)


THINGS = [
    # food and drink
    "lunch", "dinner", "breakfast", "brunch", "coffee", "a coffee", "two coffees", "a coffee and a croissant",
    "a sandwich", "a pizza", "a burger", "sushi", "tapas", "a kebab", "ice cream", "a cake", "pastries",
    "bread", "a beer", "drinks", "wine", "a bottle of wine", "tea", "juice", "snacks", "takeaway", "a salad",
    "lunch with thomas", "dinner with sara", "lunch with my colleagues", "dinner with friends",
    "drinks with john", "coffee with maria", "lunch with karim", "breakfast with lucy",
    "a meal at the restaurant", "the restaurant bill", "street food", "a takeaway pizza", "fast food",
    # groceries
    "groceries", "the groceries", "groceries for the week", "weekly groceries", "food shopping",
    "vegetables", "fruit", "meat", "fish", "milk and eggs", "some groceries", "supermarket shopping", "groceries at carrefour", "shopping at mercadona", "groceries at marjane",
    "household supplies", "cleaning products", "water bottles",
    # transport
    "fuel", "gas", "petrol", "a taxi", "an uber", "an indrive", "a careem", "a renfe ticket", "a taxi ride", "a train ticket", "train tickets",
    "a bus ticket", "a bus pass", "the metro", "a metro card", "parking", "a parking ticket", "tolls",
    "a plane ticket", "a flight", "car wash", "a car repair", "an oil change", "new tires",
    # entertainment
    "cinema tickets", "two cinema tickets", "movie tickets", "a movie", "concert tickets", "a concert",
    "a football match", "a museum ticket", "theatre tickets", "a video game", "a book", "books", "a show",
    "bowling", "a gym session",
    # shopping
    "shoes", "running shoes", "shoes at decathlon", "spotify premium", "new shoes", "sneakers", "a shirt", "a jacket", "a dress", "jeans", "clothes",
    "a t shirt", "a bag", "a gift", "a present for my mother", "flowers", "toys", "a phone case",
    "headphones", "a charger", "a lamp", "furniture", "a chair",
    # health and care
    "medicine", "the pharmacy", "the doctor", "the dentist", "glasses", "a haircut", "shampoo",
    "toothpaste", "vitamins",
    # home and bills
    "rent", "the rent", "electricity", "the electricity bill", "the water bill", "the gas bill",
    "internet", "the internet bill", "my phone bill", "the phone bill", "insurance", "car insurance",
    "home insurance", "a plumber", "repairs",
    # subscriptions
    "netflix", "spotify", "my netflix subscription", "a subscription", "the gym membership",
    "my gym membership", "a magazine subscription", "cloud storage",
    # others
    "school fees", "a course", "a donation", "a birthday present", "pet food", "dog food", "the vet",
    "a hotel", "the hotel", "a hotel room", "a laundry", "dry cleaning", "stamps", "a bank fee",
]

MERCHANTS = ["starbucks", "mcdonald's", "amazon", "ikea", "the bakery", "the supermarket", "the market",
             "the pharmacy", "the gas station", "the cinema", "the mall", "the corner shop", "a cafe",
             "the restaurant", "zara", "the airport", "the station", "tesco", "walmart", "target", "costco",
             "the butcher", "the hairdresser", "a bar", "the pub", "carrefour", "lidl", "aldi", "uber"]

WALLETS = ["personal", "business", "cash", "savings", "joint", "work", "family", "travel"]
WALLET_NOUNS = ["wallet", "card", "account"]

PEOPLE = ["sara", "karim", "thomas", "john", "maria", "ahmed", "youssef", "lucy", "paul", "emma", "david",
          "omar", "anna", "peter", "james", "sophie", "my brother", "my sister", "my friend", "my mother",
          "my father", "my boss", "my colleague", "my neighbor", "my roommate"]

WEEKDAYS = ["monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"]
MONTHS = ["january", "february", "march", "april", "may", "june", "july", "august", "september",
          "october", "november", "december"]
ORDINALS = ["first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth",
            "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth",
            "eighteenth", "nineteenth", "twentieth", "twenty first", "twenty second", "twenty third",
            "twenty fourth", "twenty fifth", "twenty sixth", "twenty seventh", "twenty eighth",
            "twenty ninth", "thirtieth", "thirty first"]


# Filled from the interpreter's word file by load_interpreter_words().
CONCEPT_THINGS = []
WALLET_PHRASES = []
RECURRENCE_PHRASES = []
# How people take a value back ("no wait", "i mean") and hesitate ("um", "you know"), from the
# same word file, so the recogniser expects what the interpreter reads through.
REPAIR_MARKERS = []
FILLERS = []
# Fillers left out of the model: made likely, they win over the number they sound like
# ("well" took the place of "twelve" in "twelve dollars on coffee").
SOUNDS_LIKE_A_NUMBER = {"well"}


def load_interpreter_words(path):
    """Reads the sections of the interpreter's word file that name things, wallets and how often."""
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                section = line.strip("[]").split()
                continue
            phrase = line.split(" | ")[0].strip().lower()
            if not re.fullmatch(r"[a-z' ]+", phrase):
                continue
            if section[0] == "concept":
                CONCEPT_THINGS.append(phrase)
            elif section[0] == "wallet-synonyms":
                WALLET_PHRASES.append(phrase)
            elif section[0] == "recurrence":
                RECURRENCE_PHRASES.append(phrase)
            elif section[0] == "repairs":
                REPAIR_MARKERS.append(phrase)
            elif section[0] in ("fillers", "soft-fillers") and phrase not in SOUNDS_LIKE_A_NUMBER:
                FILLERS.append(phrase)


def with_article(w):
    """One of the interpreter's everyday things, with the article people would put before it."""
    if w.endswith("s") or " " in w:
        return random.choice(["", "", "the ", "some "]) + w
    article = "an " if w[0] in "aeiou" else "a "
    return random.choice(["", article, article, "the ", "my "]) + w


# While the interpreter's phrases are being placed, the slot they fill (see interpreter_sentences).
FORCED = {}


def pick_thing():
    return FORCED.pop("thing", None) or random.choice(THINGS)


def when():
    r = random.random()
    if r < 0.25:
        return random.choice(["today", "yesterday", "this morning", "this afternoon", "this evening", "tonight",
                              "last night", "yesterday morning", "yesterday evening", "yesterday afternoon",
                              "the day before yesterday", "earlier today", "at lunch", "at lunchtime"])
    if r < 0.4:
        return random.choice(["on ", "last ", "", "this "]) + random.choice(WEEKDAYS) + \
            random.choice(["", "", " night", " morning", " evening", " afternoon"])
    if r < 0.5:
        return random.choice(["on the ", "the "]) + random.choice(ORDINALS)
    if r < 0.58:
        m = random.choice(MONTHS)
        d = random.choice(ORDINALS)
        return random.choice(["on %s %s" % (m, d), "on the %s of %s" % (d, m), "%s %s" % (m, d)])
    if r < 0.64:
        return "%s days ago" % random.choice(["two", "three", "four", "five", "six"])
    return ""


def wallet():
    p = FORCED.pop("wallet", None)
    if p:
        if p.split()[0] in ("in", "paid", "by", "with", "from", "on"):
            return p
        return random.choice(["with my %s", "from my %s", "on the %s", "paid with the %s", "%s"]) % p
    w = random.choice(WALLETS)
    n = random.choice(WALLET_NOUNS)
    return random.choice(["from my %s %s", "with my %s %s", "on my %s %s", "using my %s %s", "from the %s %s",
                          "paid with my %s %s", "with the %s %s"]) % (w, n) if random.random() < 0.85 else \
        random.choice(["in cash", "paid cash", "by card", "with my card"])


def verb_phrase(thing):
    return random.choice([
        "i bought %s", "i paid for %s", "i got %s", "i had %s", "i picked up %s", "i ordered %s",
        "i grabbed %s", "we had %s", "we bought %s", "i spent money on %s", "i took %s", "i paid %s",
        "i went for %s", "%s", "%s", "%s", "bought %s", "paid for %s", "got %s",
    ]) % thing


def place_sentence():
    place = random.choice(MERCHANTS + ["the doctor", "the dentist", "the gym", "the hairdresser", "the post office",
                                       "the hospital", "the garage", "the car wash", "work", "the office"])
    amt = amount()
    return random.choice([
        "i went to %s and paid %s" % (place, amt),
        "i went to %s and spent %s" % (place, amt),
        "at %s i paid %s" % (place, amt),
        "i stopped at %s and spent %s" % (place, amt),
        "%s %s" % (place, amt),
    ]) + random.choice(["", "", " " + when()])


def trip_sentence():
    city = random.choice(["london", "paris", "madrid", "rome", "berlin", "new york", "casablanca", "rabat",
                          "marrakech", "barcelona", "lisbon", "the airport", "the city", "the beach", "work", "home"])
    what = random.choice(["a train ticket", "a bus ticket", "a flight", "a plane ticket", "a taxi", "an uber",
                          "train tickets", "a ticket"])
    return random.choice([
        "%s to %s %s" % (what, city, amount()),
        "i bought %s to %s for %s" % (what, city, amount()),
        "i took %s to %s and paid %s" % (what, city, amount()),
        "%s to %s cost %s" % (what, city, amount()),
    ])


def expense_sentence():
    thing = pick_thing()
    amt = amount()
    t = when()
    r = random.random()
    parts = []
    if r < 0.3:
        s = "%s for %s" % (verb_phrase(thing), amt)
    elif r < 0.45:
        s = "%s and paid %s" % (verb_phrase(thing), amt)
    elif r < 0.55:
        s = "%s and spent %s" % (verb_phrase(thing), amt)
    elif r < 0.62:
        s = "%s and it cost %s" % (verb_phrase(thing), amt)
    elif r < 0.68:
        s = "%s and the bill came to %s" % (verb_phrase(thing), amt)
    elif r < 0.73:
        s = "%s and they were %s altogether" % (verb_phrase(thing), amt)
    elif r < 0.78:
        s = "%s it was %s" % (thing, amt)
    elif r < 0.84:
        s = "%s %s" % (thing, amt)
    elif r < 0.9:
        s = "%s %s" % (amt, random.choice(["for " + thing, "on " + thing, "of " + thing]))
    elif r < 0.95:
        s = "i spent %s on %s" % (amt, thing)
    else:
        s = "i paid %s for %s" % (amt, thing)
    if random.random() < 0.25:
        m = random.choice(MERCHANTS)
        s = s.replace(thing, "%s %s %s" % (thing, random.choice(["at", "from", "in"]), m), 1)
    if t:
        if random.random() < 0.5:
            parts.append(t)
            parts.append(s)
        else:
            parts.append(s)
            parts.append(t)
    else:
        parts.append(s)
    if random.random() < 0.3 and "wallet" not in FORCED:
        parts.append(wallet())
    return " ".join(parts)


def fixed_phrasings():
    """Whole phrasings of common situations, with their slots filled at random."""
    p = random.choice(PEOPLE)
    return random.choice([
        "i filled up the car on my way home %s and paid %s" % (random.choice(["yesterday", "today", "tonight"]), amount()),
        "i filled up the car and paid %s" % amount(),
        "i filled up the tank for %s" % amount(),
        "i had lunch with %s %s and the restaurant bill came to %s" % (p, random.choice(["today", "yesterday", ""]), amount()),
        "i had dinner with %s and paid %s" % (p, amount()),
        "%s i picked up groceries for the week and spent about %s" % (random.choice(["this morning", "today", "yesterday"]), amount()),
        "i bought %s cinema tickets for %s night and they were %s altogether" % (
            random.choice(["two", "three", "four"]), random.choice(WEEKDAYS), amount()),
        "i took a taxi to the airport for %s" % amount(),
        "i paid the rent %s" % amount(),
        "groceries at the supermarket %s from my personal wallet" % amount(),
    ])


def recurring_sentence():
    thing = random.choice(["netflix", "spotify", "rent", "the rent", "my gym membership", "the gym",
                           "internet", "the internet bill", "my phone bill", "insurance", "car insurance",
                           "the electricity bill", "a subscription", "cloud storage", "the water bill",
                           "school fees", "the cleaner", "piano lessons", "the newspaper", "parking"])
    freq = random.choice(["every month", "each month", "per month", "a month", "monthly", "every week",
                          "each week", "a week", "weekly", "every year", "each year", "a year", "per year",
                          "yearly", "annually", "every quarter", "quarterly", "every three months",
                          "every " + random.choice(WEEKDAYS)])
    if "freq" in FORCED:
        freq = FORCED.pop("freq").replace("<n>", random.choice(["two", "three", "six"]))
    amt = amount()
    return random.choice([
        "%s %s %s" % (thing, amt, freq),
        "i pay %s %s for %s" % (amt, freq, thing),
        "i pay %s for %s %s" % (amt, thing, freq),
        "%s costs %s %s" % (thing, amt, freq),
        "%s %s %s" % (freq, thing, amt),
        "%s is %s %s" % (thing, amt, freq),
        "add %s %s %s" % (thing, amt, freq),
        "recurring payment %s %s %s" % (thing, amt, freq),
    ])


def debt_sentence():
    p = random.choice(PEOPLE)
    amt = amount()
    why = random.choice(["", "", " for dinner", " for the tickets", " for the taxi", " for lunch",
                         " for the concert", " for rent", " for groceries"])
    due = random.choice(["", "", "", " by " + random.choice(WEEKDAYS), " by the end of the month",
                         " before the " + random.choice(ORDINALS), " by next week", " until " + random.choice(WEEKDAYS)])
    return random.choice([
        "i owe %s %s%s%s" % (p, amt, why, due),
        "i owe %s to %s%s%s" % (amt, p, why, due),
        "%s owes me %s%s%s" % (p, amt, why, due),
        "i lent %s %s%s" % (p, amt, due),
        "i lent %s to %s%s" % (amt, p, due),
        "i borrowed %s from %s%s" % (amt, p, due),
        "%s lent me %s%s" % (p, amt, why),
        "%s paid for me %s%s" % (p, amt, why),
        "i need to pay back %s %s%s" % (p, amt, due),
        "debt to %s %s%s" % (p, amt, due),
    ])


def correction_sentence():
    amt = amount()
    pos = random.choice(["the first one", "the second one", "the third one", "the last one", "the first item",
                         "the second item", "the " + random.choice(["coffee", "taxi", "sandwich", "lunch",
                                                                    "groceries", "dinner", "tickets", "rent"])])
    cat = random.choice(["restaurant", "transport", "groceries", "shopping", "entertainment", "health",
                         "bills", "other", "food", "travel", "coffee", "home", "subscriptions"])
    return random.choice([
        "no it was %s" % amt, "actually it was %s" % amt, "it was %s not %s" % (amt, amount()),
        "change the amount to %s" % amt, "make it %s" % amt, "%s was %s" % (pos, amt),
        "%s cost %s" % (pos, amt), "the amount is %s" % amt, "sorry i meant %s" % amt,
        "remove %s" % pos, "delete %s" % pos, "drop %s" % pos, "forget %s" % pos, "cancel %s" % pos,
        "change the category to %s" % cat, "put it in %s" % cat, "put %s in %s" % (pos, cat),
        "the category is %s" % cat, "it was %s" % when() if when() else "it was yesterday",
        "it was in %s" % currency(), "change the currency to %s" % currency(), "%s was in %s" % (pos, currency()),
        "it was %s" % wallet(), "i paid %s" % wallet(), "change the wallet to %s" % random.choice(WALLETS),
        "make it recurring", "make it recurring every month", "make %s recurring every week" % pos,
        "it is a monthly payment", "it's not recurring", "it's a debt", "it's a debt to %s" % random.choice(PEOPLE),
        "i owe that to %s" % random.choice(PEOPLE), "call it %s" % random.choice(THINGS),
        "rename it to %s" % random.choice(THINGS), "the description is %s" % random.choice(THINGS),
        "also add %s for %s" % (random.choice(THINGS), amt), "add %s %s" % (random.choice(THINGS), amt),
        "and %s for %s" % (random.choice(THINGS), amt), "change the date to %s" % (when() or "today"),
    ])


def spoken_repair_sentence():
    """A note as it is said aloud: the thing first, hesitations, and a value taken back."""
    marker = random.choice(REPAIR_MARKERS or ["no", "sorry", "i mean"])
    filler = random.choice(FILLERS or ["um", "uh"])
    thing = pick_thing()
    v = amount_value()
    adverbs = [p for p in RECURRENCE_PHRASES if " " not in p and "<" not in p] or ["monthly"]
    return random.choice([
        "%s %s %s %s" % (thing, amount(), marker, amount()),
        "%s %s %s %s" % (thing, amount(), marker, say_number(amount_value())),
        "%s %s %s %s" % (thing, say_number(v), filler, currency()),
        "%s %s %s" % (filler, thing, amount()),
        "%s %s %s %s" % (with_article(thing), marker, with_article(pick_thing()), amount()),
        "%s %s %s %s %s" % (random.choice(WEEKDAYS), marker, random.choice(WEEKDAYS), thing, amount()),
        "%s %s %s" % (random.choice(adverbs), thing, amount()),
        "%s %s %s" % (thing, amount(), random.choice(adverbs)),
        "%s %s" % (thing, amount()),
    ])


def multi_sentence():
    n = random.choice([2, 2, 2, 3])
    parts = []
    for i in range(n):
        thing = pick_thing()
        amt = amount()
        parts.append(random.choice(["%s for %s" % (thing, amt), "%s %s" % (thing, amt), "%s on %s" % (amt, thing),
                                    "%s for %s" % (amt, thing)]))
    glue = random.choice([" and ", " and then ", " then ", " and also ", " plus "])
    head = random.choice(["", "", "i bought ", "i paid ", "i spent ", "today ", "yesterday "])
    return head + glue.join(parts)


def interpreter_sentences(per_phrase):
    """Each of the interpreter's things, wallet phrases and recurrence phrases, placed a few times
    in the same templates. They come after the template sentences and are few beside them, so
    the words that join the slots keep their weight and no familiar word is crowded out."""
    def placed(make, slot, value):
        FORCED[slot] = value
        s = make()
        FORCED.clear()
        return s if value.replace("<n>", "").split()[-1] in s else None

    for w in CONCEPT_THINGS:
        for _ in range(per_phrase):
            yield placed(expense_sentence, "thing", with_article(w))
    for p in WALLET_PHRASES:
        for _ in range(per_phrase):
            yield placed(lambda: expense_sentence() + " " + wallet(), "wallet", p)  # wallet last
    for p in RECURRENCE_PHRASES:
        for _ in range(per_phrase):
            yield placed(recurring_sentence, "freq", p)


def corpus_sentences(path):
    """The interpreter's corpus sentences, as they are said aloud. A comma is a pause between two
    phrases, so each side is a sentence of its own: the words across it are not a phrase."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#") or line.startswith("@") or "\t" not in line:
                continue
            text = re.sub(r"(\d),(\d)", r"\1\2", line.split("\t")[0].lstrip("!"))
            for phrase in re.split(r"[,;]", text):
                if spoken(phrase):
                    yield spoken(phrase)


def generate(count):
    kinds = [(expense_sentence, 47), (place_sentence, 5), (trip_sentence, 4), (fixed_phrasings, 6), (recurring_sentence, 10), (debt_sentence, 10),
             (correction_sentence, 10), (multi_sentence, 9)]
    funcs = [k for k, _ in kinds]
    weights = [w for _, w in kinds]
    for _ in range(count):
        s = random.choices(funcs, weights)[0]()
        yield " ".join(s.split())
    # notes as people speak them, after the rest so the sentences above stay as they were
    for _ in range(count // 25):
        yield " ".join(spoken_repair_sentence().split())
    # every number word in every position at least once
    for n in range(0, 1000):
        yield "%s %s" % (say_number(n), currency())
        yield "it was %s %s" % (say_number(n), random.choice(["euros", "dollars", "dirhams", "pounds"]))


# Classes of the language model (--classes): words that stand for any of their kind. The
# decoder reads the class members from a class file, so what a request adds to a class (its
# own category, wallet and merchant names) fits wherever the class does, not only where the
# model's own examples of it were.
CURRENCY_CLASS = "[currency]"
NAME_CLASS = "[name]"
# The names a user gives: single-word merchants, people, wallets before "wallet"/"card"/
# "account", categories where a correction names one. Each occurrence becomes the name class at
# this rate, so the model's own names keep most of their weight.
NAME_RATE = 0.25
MODIFIER_RATE = 0.05
NUMBER_WORDS = set(UNITS + TENS[2:] + ["hundred", "thousand"])


def name_slots():
    merchants = {m for m in MERCHANTS if " " not in m and "'" not in m}
    people = {p for p in PEOPLE if " " not in p}
    cats = {"restaurant", "transport", "groceries", "shopping", "entertainment", "health", "bills",
            "food", "travel", "home", "subscriptions"}
    return merchants, people, cats


def with_classes(sentence, rng, counts):
    """The sentence with its currency words as the currency class and, at NAME_RATE, the names a
    user could have given as the name class."""
    merchants, people, cats = name_slots()
    ws = sentence.split()
    out = []
    for i, w in enumerate(ws):
        before = ws[i - 1] if i else ""
        after = ws[i + 1] if i + 1 < len(ws) else ""
        if w in CURRENCIES:
            counts[w] = counts.get(w, 0) + 1
            # the currencies a user sets up have names of more words ("moroccan dirhams", "us
            # dollars"): the word before the currency after an amount is one of those names
            if before in NUMBER_WORDS and rng.random() < MODIFIER_RATE:
                out.append(NAME_CLASS)
            out.append(CURRENCY_CLASS)
            continue
        named = (w in merchants or w in people or (w in WALLETS and after in WALLET_NOUNS) or
                 (w in cats and before in ("to", "in", "is")))
        out.append(NAME_CLASS if named and rng.random() < NAME_RATE else w)
    return " ".join(out)


def write_classes(path, counts):
    """The class file in the decoder's format: each member with its share of the class."""
    total = float(sum(counts.values()))
    with open(path, "w", encoding="utf-8") as f:
        f.write("LMCLASS %s\n" % CURRENCY_CLASS)
        for w in CURRENCIES:
            f.write("%s %.6f\n" % (w, max(counts.get(w, 0), 1) / total))
        f.write("END %s\n" % CURRENCY_CLASS)


def load_words(path):
    words = set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.split(" ", 1)[0]
            if w:
                words.add(w.split("(")[0])
    return words


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmudict", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--extra", action="append", default=[], help="more pronunciations")
    ap.add_argument("--count", type=int, default=60000)
    ap.add_argument("--seed", type=int, default=20251215)
    ap.add_argument("--words", help="the interpreter's English word file")
    ap.add_argument("--corpus", action="append", default=[], help="the interpreter's English corpus")
    ap.add_argument("--corpus-repeat", type=int, default=4, help="weight of each corpus sentence")
    ap.add_argument("--per-phrase", type=int, default=3, help="sentences per interpreter phrase")
    ap.add_argument("--classes", help="write the class file here and class tokens in the corpus")
    a = ap.parse_args()
    random.seed(a.seed)
    if a.words:
        load_interpreter_words(a.words)
    known = load_words(a.cmudict)
    for e in a.extra:
        known |= load_words(e)
    missing = set()
    kept = 0
    class_rng = random.Random(a.seed + 1)  # apart from the sentences' own draws
    class_counts = {}
    own = [s for path in a.corpus for s in corpus_sentences(path)] * a.corpus_repeat
    with open(a.out, "w", encoding="utf-8") as f:
        generated = list(generate(a.count))
        placed = [s for s in interpreter_sentences(a.per_phrase) if s]
        for s in generated + [" ".join(s.split()) for s in placed] + own:
            ws = s.split()
            bad = [w for w in ws if w not in known]
            if bad:
                missing.update(bad)
                continue
            if a.classes:
                s = with_classes(s, class_rng, class_counts)
            f.write(s + "\n")
            kept += 1
    if a.classes:
        write_classes(a.classes, class_counts)
    if missing:
        print("corpus.py: left out sentences with unknown words: " + " ".join(sorted(missing)), file=sys.stderr)
    print("corpus.py: %d sentences" % kept, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
