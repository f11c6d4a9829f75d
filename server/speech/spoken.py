"""How a written expense sentence is said: numbers, ordinals, decimals and money signs as words,
lower case, punctuation dropped. Shared by the language model's corpus (for the interpreter's
own sentences) and by the recogniser benchmark (for the held-out ones)."""
import re

UNITS = ("zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
         "fifteen sixteen seventeen eighteen nineteen").split()
TENS = "_ _ twenty thirty forty fifty sixty seventy eighty ninety".split()
ORD = {1: "first", 2: "second", 3: "third", 4: "fourth", 5: "fifth", 6: "sixth", 7: "seventh",
       8: "eighth", 9: "ninth", 10: "tenth", 11: "eleventh", 12: "twelfth", 20: "twentieth",
       30: "thirtieth"}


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
    s = sentence.lower().replace("$", " dollars ").replace("€", " euros ").replace("£", " pounds ")
    s = re.sub(r"(\d),(\d\d\d)\b", r"\1\2", s)
    s = re.sub(r"(\d+)(st|nd|rd|th)\b", lambda m: ORD.get(int(m.group(1)), say(int(m.group(1)))), s)
    s = re.sub(r"(\d+)[.,](\d\d)\b", lambda m: say(int(m.group(1))) + " " + say(int(m.group(2))), s)
    s = re.sub(r"\d+", lambda m: say(int(m.group(0))), s)
    s = re.sub(r"[^a-z' ]", " ", s)
    return " ".join(s.split())
