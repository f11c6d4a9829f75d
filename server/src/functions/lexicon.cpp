/*
 * Vocabulary tables in English, French, Spanish and Arabic for reading short expense sentences:
 * numbers, currencies, dates, recurrence, debts, merchants, topics and editing commands. Each
 * table is a function-local static, built on the first call and then handed out by const
 * reference, so later calls cost only the lookup. Most keys go through text::fold as they are
 * stored, so a caller has to fold its words the same way before looking them up. The exceptions
 * are the number, currency, ordinal and language-guessing tables. Many words sit in several tables
 * with different roles, so a hit means something only in context.
 */
#include "lexicon.h"

#include <sstream>

#include "text.h"

namespace pennix::functions::lexicon {
namespace {

// Splits on whitespace first and folds each piece afterwards, so a phrase is held as a sequence of
// folded words. An apostrophe or hyphen does not split a word here; a phrase that needs a break at
// such a place has to be written with a space. Empty or blank text gives an empty vector.
std::vector<std::string> split_words(std::string_view phrase) {
  std::vector<std::string> out;
  std::istringstream in{std::string(phrase)};
  std::string w;
  while (in >> w) out.push_back(text::fold(w));
  return out;
}

// Pairs each split phrase with an int whose meaning belongs to the table being built: days back,
// days per unit, a frequency code or a debt code. Phrases keep the order of the list and
// duplicates are not removed.
std::vector<Phrase> make_phrases(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<Phrase> out;
  for (auto& [p, v] : list) out.push_back({split_words(p), v});
  return out;
}

// Folds each entry as a whole and stores it as one key. Unlike make_phrases it does not split, so
// a multi-word entry such as "in total" is a single key with its space and is found only by a
// lookup of the joined words. Entries that differ only by what fold removes collapse into one.
std::unordered_set<std::string> make_set(std::initializer_list<const char*> list) {
  std::unordered_set<std::string> out;
  for (auto* w : list) out.insert(text::fold(w));
  return out;
}

// Lowercases without folding, so accents still count in these sets. guess_language depends on that
// to keep "à" apart from "a".
std::unordered_set<std::string> make_lower_set(std::initializer_list<const char*> list) {
  std::unordered_set<std::string> out;
  for (auto* w : list) out.insert(text::lower(w));
  return out;
}

}  // namespace

// Maps a number word to its value, the part it plays in a longer number, and the language it is
// limited to, with Lang::Any for no limit. The table holds only single parts; combining them, as
// in 2 x 100 + 5 for "two hundred and five", is left to the reader of the words.
const std::unordered_map<std::string, NumWord>& number_words() {
  static const auto table = [] {
    std::unordered_map<std::string, NumWord> m;
    // Stores two keys for a word. The lowercased spelling overwrites what was there, so the last
    // add wins for it.
    auto add = [&](const char* w, long long v, NumKind k, Lang l = Lang::Any) {
      m[text::lower(w)] = {v, k, l};
      std::string f = text::fold(w);
      // The folded spelling is added only when that key is free, so it cannot replace a word that
      // is really spelled that way. For example "zéro" stores its own key but leaves the "zero"
      // entered by the English list alone, while "dieciséis" also gains "dieciseis", since nothing
      // else claimed it.
      if (!m.count(f)) m[f] = {v, k, l};
    };
    using K = NumKind;
    // English
    const char* en_units[] = {"zero", "one", "two",   "three", "four",
                              "five", "six", "seven", "eight", "nine"};
    // The index is the value, so the order of the array must stay zero to nine.
    for (int i = 0; i < 10; ++i) add(en_units[i], i, K::Unit);
    const char* en_teens[] = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                              "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    for (int i = 0; i < 10; ++i) add(en_teens[i], 10 + i, K::Teen);
    const char* en_tens[] = {"twenty", "thirty",  "forty",  "fifty",
                             "sixty",  "seventy", "eighty", "ninety"};
    // Index 0 gives 20 and index 7 gives 90; the array has to stay in steps of ten with no gap.
    for (int i = 0; i < 8; ++i) add(en_tens[i], 20 + 10 * i, K::Tens);
    // A frequent misspelling, accepted beside the "forty" of the array.
    add("fourty", 40, K::Tens);
    // HundredMul marks a word that scales the number before it, as in three hundred = 3 x 100.
    // Words that already contain their digit, such as the Spanish "doscientos", use Hundreds
    // instead and must not be multiplied again.
    add("hundred", 100, K::HundredMul);
    add("hundreds", 100, K::HundredMul);
    add("thousand", 1000, K::ThousandMul);
    add("thousands", 1000, K::ThousandMul);
    add("million", 1000000, K::MillionMul);
    add("millions", 1000000, K::MillionMul);
    add("a", 1, K::Unit, Lang::En);  // only before a multiplier (checked by the reader)
    // French
    add("zéro", 0, K::Unit);
    // "un" and "une" are also articles, and determiners() lists both. The language tag gives the
    // reader something to judge by, which a plain Lang::Any entry would not.
    add("un", 1, K::Unit, Lang::Fr);
    add("une", 1, K::Unit, Lang::Fr);
    add("deux", 2, K::Unit);
    add("trois", 3, K::Unit);
    add("quatre", 4, K::Unit);
    add("cinq", 5, K::Unit);
    add("six", 6, K::Unit);
    add("sept", 7, K::Unit, Lang::Fr);
    add("huit", 8, K::Unit);
    add("neuf", 9, K::Unit);
    add("dix", 10, K::Teen);
    add("onze", 11, K::Teen);
    add("douze", 12, K::Teen);
    add("treize", 13, K::Teen);
    add("quatorze", 14, K::Teen);
    add("quinze", 15, K::Teen);
    add("seize", 16, K::Teen);
    // Numbers such as soixante-dix or quatre-vingt-dix have no key of their own, only their parts:
    // 60 and 10, or 4, 20 and 10. The regional forms septante, huitante, octante and nonante are
    // stored directly with their full value.
    add("vingt", 20, K::Tens);
    add("vingts", 20, K::Tens);
    add("trente", 30, K::Tens);
    add("quarante", 40, K::Tens);
    add("cinquante", 50, K::Tens);
    add("soixante", 60, K::Tens);
    add("septante", 70, K::Tens);
    add("huitante", 80, K::Tens);
    add("octante", 80, K::Tens);
    add("nonante", 90, K::Tens);
    // The same spelling is the coin in cents_words(). The French tag is what separates 100 from a
    // hundredth of a currency unit, so dropping it would make "50 cents" ambiguous in every
    // language.
    add("cent", 100, K::HundredMul, Lang::Fr);
    add("cents", 100, K::HundredMul, Lang::Fr);
    add("mille", 1000, K::ThousandMul);
    // Spanish
    add("cero", 0, K::Unit);
    add("uno", 1, K::Unit, Lang::Es);
    add("una", 1, K::Unit, Lang::Es);
    m[text::lower("un")] = {1, K::Unit, Lang::Fr};  // French or Spanish article: a quantity
    add("dos", 2, K::Unit);
    add("tres", 3, K::Unit, Lang::Es);  // folded "très" must not read as three
    m["tres"] = {3, K::Unit, Lang::Es};
    add("cuatro", 4, K::Unit);
    add("cinco", 5, K::Unit);
    add("seis", 6, K::Unit);
    add("siete", 7, K::Unit);
    add("ocho", 8, K::Unit);
    add("nueve", 9, K::Unit);
    add("diez", 10, K::Teen);
    // "once" is also an English word and appears in not_recurring_words(), so the Spanish tag
    // matters here: without it "just once" could be read as 11.
    add("once", 11, K::Teen, Lang::Es);
    add("doce", 12, K::Teen);
    add("trece", 13, K::Teen);
    add("catorce", 14, K::Teen);
    add("quince", 15, K::Teen);
    add("dieciséis", 16, K::Teen);
    add("diecisiete", 17, K::Teen);
    add("dieciocho", 18, K::Teen);
    add("diecinueve", 19, K::Teen);
    add("veinte", 20, K::Tens);
    const char* veinti[] = {"veintiuno",    "veintidós",   "veintitrés",
                            "veinticuatro", "veinticinco", "veintiséis",
                            "veintisiete",  "veintiocho",  "veintinueve"};
    // Index 0 gives 21 and index 8 gives 29, so the array order carries the values. The Teen kind
    // says that no unit may follow, which Tens would allow.
    for (int i = 0; i < 9; ++i) add(veinti[i], 21 + i, K::Teen);  // complete two-digit words
    add("veintiún", 21, K::Teen);
    add("treinta", 30, K::Tens);
    add("cuarenta", 40, K::Tens);
    add("cincuenta", 50, K::Tens);
    add("sesenta", 60, K::Tens);
    add("setenta", 70, K::Tens);
    add("ochenta", 80, K::Tens);
    add("noventa", 90, K::Tens);
    // From here to 900 the Spanish words carry their whole value. "doscientos cinco" is therefore
    // 200 + 5, with no multiplication.
    add("cien", 100, K::Hundreds);
    add("ciento", 100, K::Hundreds);
    add("doscientos", 200, K::Hundreds);
    add("doscientas", 200, K::Hundreds);
    add("trescientos", 300, K::Hundreds);
    add("trescientas", 300, K::Hundreds);
    add("cuatrocientos", 400, K::Hundreds);
    add("cuatrocientas", 400, K::Hundreds);
    add("quinientos", 500, K::Hundreds);
    add("quinientas", 500, K::Hundreds);
    add("seiscientos", 600, K::Hundreds);
    add("setecientos", 700, K::Hundreds);
    add("ochocientos", 800, K::Hundreds);
    add("novecientos", 900, K::Hundreds);
    add("mil", 1000, K::ThousandMul);
    add("millón", 1000000, K::MillionMul);
    add("millones", 1000000, K::MillionMul);
    // Arabic: Moroccan and standard forms
    add("واحد", 1, K::Unit);
    add("وحدة", 1, K::Unit);
    add("جوج", 2, K::Unit);
    add("زوج", 2, K::Unit);
    add("اثنين", 2, K::Unit);
    add("اثنان", 2, K::Unit);
    add("تلاتة", 3, K::Unit);
    add("ثلاثة", 3, K::Unit);
    add("ثلاث", 3, K::Unit);
    add("تلت", 3, K::Unit);
    add("ربعة", 4, K::Unit);
    add("أربعة", 4, K::Unit);
    add("أربع", 4, K::Unit);
    add("خمسة", 5, K::Unit);
    add("خمس", 5, K::Unit);
    add("ستة", 6, K::Unit);
    add("ست", 6, K::Unit);
    add("سبعة", 7, K::Unit);
    add("سبع", 7, K::Unit);
    add("تمنية", 8, K::Unit);
    add("ثمانية", 8, K::Unit);
    add("ثمنية", 8, K::Unit);
    add("تسعة", 9, K::Unit);
    add("تسع", 9, K::Unit);
    add("عشرة", 10, K::Teen);
    add("عشر", 10, K::Teen);
    add("حضاش", 11, K::Teen);
    add("حداش", 11, K::Teen);
    add("أحد عشر", 11, K::Teen);
    add("طناش", 12, K::Teen);
    add("اثنا عشر", 12, K::Teen);
    add("تلطاش", 13, K::Teen);
    add("ربعطاش", 14, K::Teen);
    add("خمسطاش", 15, K::Teen);
    add("سطاش", 16, K::Teen);
    add("سبعطاش", 17, K::Teen);
    add("تمنطاش", 18, K::Teen);
    add("تسعطاش", 19, K::Teen);
    add("عشرين", 20, K::Tens);
    add("عشرون", 20, K::Tens);
    add("تلاتين", 30, K::Tens);
    add("ثلاثين", 30, K::Tens);
    add("ثلاثون", 30, K::Tens);
    add("ربعين", 40, K::Tens);
    add("أربعين", 40, K::Tens);
    add("أربعون", 40, K::Tens);
    add("خمسين", 50, K::Tens);
    add("خمسون", 50, K::Tens);
    add("ستين", 60, K::Tens);
    add("ستون", 60, K::Tens);
    add("سبعين", 70, K::Tens);
    add("سبعون", 70, K::Tens);
    add("تمانين", 80, K::Tens);
    add("ثمانين", 80, K::Tens);
    add("ثمانون", 80, K::Tens);
    add("تسعين", 90, K::Tens);
    add("تسعون", 90, K::Tens);
    add("مية", 100, K::Hundreds);
    add("مائة", 100, K::Hundreds);
    add("مئة", 100, K::Hundreds);
    add("ميا", 100, K::Hundreds);
    add("ميتين", 200, K::Hundreds);
    add("مائتين", 200, K::Hundreds);
    add("مئتين", 200, K::Hundreds);
    add("مائتان", 200, K::Hundreds);
    // One row for each hundred from 300 to 900, with spelling variants side by side. Some rows
    // repeat a spelling, which only rewrites the same entry.
    const char* ar_hund[][3] = {
        {"تلتمية", "ثلاثمائة", "ثلاثمية"}, {"ربعمية", "أربعمائة", "اربعمية"},
        {"خمسمية", "خمسمائة", "خمسمية"},   {"ستمية", "ستمائة", "ستمية"},
        {"سبعمية", "سبعمائة", "سبعمية"},   {"تمنمية", "ثمانمائة", "ثمنمية"},
        {"تسعمية", "تسعمائة", "تسعمية"}};
    for (int i = 0; i < 7; ++i) {
      // The row index sets the value: row 0 is 300 and row 6 is 900. A row inserted out of order
      // would shift all the rows after it.
      for (auto* w : ar_hund[i]) add(w, 300 + 100 * i, K::Hundreds);
    }
    add("ألف", 1000, K::ThousandMul);
    add("آلاف", 1000, K::ThousandMul);
    add("ألفين", 2000, K::Hundreds);  // two thousand as one word: read as a whole
    add("مليون", 1000000, K::MillionMul);
    return m;
  }();
  return table;
}

// Words that may stand inside a number, as in "two hundred and five" or "treinta y cinco" (30 +
// 5). The same words are also in item_separators(), so whether one continues a number or starts a
// new item depends on what stands on both sides.
const std::unordered_set<std::string>& number_connectors() {
  static const auto s = make_set({"and", "et", "y", "و"});
  return s;
}
// Spoken decimal marks, as in "three point five" or "trois virgule cinq". Only words are listed;
// the characters '.' and ',' are not.
const std::unordered_set<std::string>& decimal_points() {
  static const auto s = make_set({"point", "virgule", "coma", "punto", "فاصلة"});
  return s;
}
// Names for the hundredth part of a currency unit. "cent" and "cents" are also the French 100 in
// number_words(), so a caller needs the language or the position, such as after an amount, to
// choose between them.
const std::unordered_set<std::string>& cents_words() {
  static const auto s = make_set({"cent", "cents", "centime", "centimes", "céntimo", "céntimos",
                                  "centavo", "centavos", "سنتيم", "سانتيم", "penny", "pence"});
  return s;
}

// Maps an ISO 4217 code to the ways people write or say that currency. The forms are kept as
// typed, neither folded nor split, so a caller that compares them with folded words has to fold
// them too. Bare names are tied to one currency: "dollar" is USD, "franc" is CHF and "peso" is
// MXN, while bare "dinar" is not listed at all.
const std::unordered_map<std::string, std::vector<std::string>>& builtin_currency_forms() {
  // Some forms contain a shorter form of another currency: "canadian dollar" (CAD) contains
  // "dollar" (USD), and "emirati dirham" (AED) contains "dirham" (MAD). The longer form has to be
  // preferred, and since the iteration order of an unordered_map is unspecified, the order of the
  // entries here cannot ensure that.
  static const std::unordered_map<std::string, std::vector<std::string>> m = {
      {"EUR", {"euro", "euros", "€", "اورو", "يورو", "الاورو", "eur"}},
      {"USD",
       {"dollar", "dollars", "dólar", "dólares", "dolar", "dolares", "buck", "bucks", "$", "دولار",
        "us dollar", "us dollars", "usd"}},
      {"GBP",
       {"pound", "pounds", "pound sterling", "quid", "livres sterling", "livre sterling", "libra",
        "libras", "£", "جنيه", "gbp"}},
      {"MAD",
       {"dirham", "dirhams", "dirhem", "dirhems", "dh", "dhs", "درهم", "دراهم", "الدرهم", "mad"}},
      {"CAD",
       {"canadian dollar", "canadian dollars", "dollar canadien", "dollars canadiens", "cad"}},
      {"CHF",
       {"swiss franc", "swiss francs", "franc", "francs", "franc suisse", "francs suisses", "chf"}},
      {"JPY", {"yen", "yens", "¥", "jpy"}},
      {"AED", {"dirham emirati", "emirati dirham", "emirati dirhams", "aed"}},
      {"SAR", {"riyal", "riyals", "ريال سعودي", "sar"}},
      {"TND", {"dinar tunisien", "tunisian dinar", "tunisian dinars", "tnd"}},
      {"DZD", {"dinar algerien", "algerian dinar", "algerian dinars", "dzd"}},
      {"MXN", {"peso", "pesos", "mxn"}},
  };
  return m;
}

// The value is the number of days to go back from today: 0, 1 or 2. Nothing here points forward.
const std::vector<Phrase>& relative_days() {
  // Longer phrases can end in shorter ones with another value: "the day before yesterday" is 2 but
  // its last word alone is 1, and "avant hier" and "hier" differ in the same way. The shorter ones
  // come first in this list, so a matcher has to compare lengths instead of taking the first
  // phrase found.
  static const auto p = make_phrases({
      {"today", 0},
      {"this morning", 0},
      {"this afternoon", 0},
      {"this evening", 0},
      {"tonight", 0},
      {"this lunchtime", 0},
      {"aujourd'hui", 0},
      {"aujourdhui", 0},
      {"ce matin", 0},
      {"cet apres midi", 0},
      {"ce soir", 0},
      {"ce midi", 0},
      {"hoy", 0},
      {"esta mañana", 0},
      {"esta tarde", 0},
      {"esta noche", 0},
      {"este mediodía", 0},
      {"اليوم", 0},
      {"ليوم", 0},
      {"هاد الصباح", 0},
      {"هاد العشية", 0},
      {"هاد الليلة", 0},
      {"صباح اليوم", 0},
      {"هذا الصباح", 0},
      {"yesterday", 1},
      {"last night", 1},
      {"hier", 1},
      {"ayer", 1},
      {"anoche", 1},
      {"البارح", 1},
      {"البارحة", 1},
      {"امس", 1},
      {"أمس", 1},
      {"لبارح", 1},
      {"the day before yesterday", 2},
      {"avant hier", 2},
      {"anteayer", 2},
      {"antes de ayer", 2},
      {"antier", 2},
      {"قبل البارح", 2},
      {"قبل امس", 2},
      {"أول أمس", 2},
      {"اول امس", 2},
  });
  return p;
}

// Days are numbered from Sunday = 0 to Saturday = 6, the same scale as tm_wday in the C library.
const std::unordered_map<std::string, int>& weekdays() {
  static const auto m = [] {
    std::unordered_map<std::string, int> t;
    auto add = [&](std::initializer_list<const char*> ws, int d) {
      // Variants that fold to the same key are harmless within one call, since they write the same
      // number.
      for (auto* w : ws) t[text::fold(w)] = d;
    };
    add({"sunday", "dimanche", "domingo", "الأحد", "الاحد", "الحد", "لحد"}, 0);
    add({"monday", "lundi", "lunes", "الاثنين", "الإثنين", "التنين", "الاتنين", "لاثنين"}, 1);
    add({"tuesday", "mardi", "martes", "الثلاثاء", "التلات", "الثلاث", "التلاتاء"}, 2);
    add({"wednesday", "mercredi", "miércoles", "الأربعاء", "الاربعاء", "لاربع", "لاربعاء"}, 3);
    add({"thursday", "jeudi", "jueves", "الخميس", "لخميس"}, 4);
    add({"friday", "vendredi", "viernes", "الجمعة"}, 5);
    add({"saturday", "samedi", "sábado", "السبت"}, 6);
    return t;
  }();
  return m;
}

// Months are numbered 1 to 12, so one has to be subtracted before a value goes into tm_mon, which
// counts from 0. "march" and "may" are also ordinary English words, so a hit alone does not prove
// that a date was meant.
const std::unordered_map<std::string, int>& months() {
  static const auto m = [] {
    std::unordered_map<std::string, int> t;
    auto add = [&](std::initializer_list<const char*> ws, int mo) {
      for (auto* w : ws) t[text::fold(w)] = mo;
    };
    add({"january", "janvier", "enero", "يناير", "جانفي", "يناير"}, 1);
    add({"february", "février", "febrero", "فبراير", "فيفري", "فبراير"}, 2);
    add({"march", "mars", "marzo", "مارس"}, 3);
    add({"april", "avril", "abril", "أبريل", "ابريل", "أفريل"}, 4);
    add({"may", "mai", "mayo", "ماي", "مايو"}, 5);
    add({"june", "juin", "junio", "يونيو", "يونيه", "جوان"}, 6);
    add({"july", "juillet", "julio", "يوليوز", "يوليو", "جويلية"}, 7);
    add({"august", "août", "aout", "agosto", "غشت", "أغسطس", "اوت"}, 8);
    add({"september", "septembre", "septiembre", "setiembre", "شتنبر", "سبتمبر"}, 9);
    add({"october", "octobre", "octubre", "أكتوبر", "اكتوبر"}, 10);
    add({"november", "novembre", "noviembre", "نونبر", "نوفمبر"}, 11);
    add({"december", "décembre", "diciembre", "دجنبر", "ديسمبر"}, 12);
    return t;
  }();
  return m;
}

// Ordinals as plain numbers. These keys are stored exactly as written, without a call to fold, so
// a new entry has to be typed in its folded form or folded lookups will miss it.
const std::unordered_map<std::string, int>& ordinal_words() {
  static const auto m = [] {
    std::unordered_map<std::string, int> t;
    const char* ords[] = {"first",     "second",      "third",      "fourth",     "fifth",
                          "sixth",     "seventh",     "eighth",     "ninth",      "tenth",
                          "eleventh",  "twelfth",     "thirteenth", "fourteenth", "fifteenth",
                          "sixteenth", "seventeenth", "eighteenth", "nineteenth", "twentieth"};
    // "first" at index 0 becomes 1 and "twentieth" at index 19 becomes 20.
    for (int i = 0; i < 20; ++i) t[ords[i]] = i + 1;
    // The single-word list jumps from 20 to 30. Compounds such as twenty-first have no key and
    // need to be put together from "twenty" and "first".
    t["thirtieth"] = 30;
    t["premier"] = 1;
    t["1er"] = 1;
    t["primero"] = 1;
    return t;
  }();
  return m;
}

// Words that can turn a date near them towards the future, as in "next friday". "for" and "pour"
// are also in amount_cues() and run_breakers(), so "for 20 euros" hits this set as well and only
// the following word tells the cases apart.
const std::unordered_set<std::string>& future_markers() {
  static const auto s =
      make_set({"for", "next", "coming", "pour", "prochain", "prochaine", "para", "próximo",
                "próxima", "que viene", "جاي", "الجاي", "الجاية", "until", "jusqu'à"});
  return s;
}
// Counterpart of future_markers() for dates that lie behind, as in "last friday" or "lundi
// dernier". "last" and "dernier" are also in position_words(), where they select the final entry
// of a list.
const std::unordered_set<std::string>& past_markers() {
  static const auto s =
      make_set({"last", "dernier", "dernière", "pasado", "pasada", "الفايت", "اللي فات", "لي فات"});
  return s;
}
// Words that introduce a deadline. The set is not exclusive: "until" is in future_markers() too,
// and "before" is also a stopword, so deadlines have to be looked for while stopwords are still in
// the text.
const std::unordered_set<std::string>& due_markers() {
  static const auto s = make_set({"by", "before", "until", "due", "avant", "jusqu'au", "d'ici",
                                  "antes", "hasta", "قبل", "حتى", "حتال"});
  return s;
}
const std::vector<Phrase>& ago_phrases() {
  // "# days ago": '#' marks the number
  static const auto p = make_phrases({{"# days ago", 1},
                                      {"# day ago", 1},
                                      {"il y a # jours", 1},
                                      {"il y a # jour", 1},
                                      {"hace # días", 1},
                                      {"hace # día", 1},
                                      {"هادي # ايام", 1},
                                      {"هادي # أيام", 1},
                                      {"# weeks ago", 7},
                                      {"# week ago", 7},
                                      {"il y a # semaines", 7},
                                      {"hace # semanas", 7}});
  return p;
}

// The value is a frequency code: 1 weekly, 2 monthly, 3 quarterly, 4 yearly. frequency_name()
// turns these codes into text, so the two have to change together. "every monday" gives just the
// code 1; the day itself is not in the result and has to be taken from weekdays().
const std::vector<Phrase>& recurrence_phrases() {
  static const auto p = make_phrases({
      {"every week", 1},
      {"each week", 1},
      {"per week", 1},
      {"a week", 1},
      {"weekly", 1},
      {"every monday", 1},
      {"every tuesday", 1},
      {"every wednesday", 1},
      {"every thursday", 1},
      {"every friday", 1},
      {"every saturday", 1},
      {"every sunday", 1},
      {"chaque semaine", 1},
      {"toutes les semaines", 1},
      {"par semaine", 1},
      {"hebdomadaire", 1},
      {"cada semana", 1},
      {"todas las semanas", 1},
      {"a la semana", 1},
      {"por semana", 1},
      {"semanal", 1},
      {"semanalmente", 1},
      {"كل سيمانة", 1},
      {"كل اسبوع", 1},
      {"كل أسبوع", 1},
      {"كل جمعة", 1},
      {"أسبوعيا", 1},
      {"فالسيمانة", 1},
      {"every month", 2},
      {"each month", 2},
      {"per month", 2},
      {"a month", 2},
      {"monthly", 2},
      {"chaque mois", 2},
      {"tous les mois", 2},
      {"par mois", 2},
      {"mensuel", 2},
      {"mensuelle", 2},
      {"mensuellement", 2},
      {"cada mes", 2},
      {"todos los meses", 2},
      {"al mes", 2},
      {"por mes", 2},
      {"mensual", 2},
      {"mensualmente", 2},
      {"كل شهر", 2},
      {"شهريا", 2},
      {"فالشهر", 2},
      {"في الشهر", 2},
      {"every quarter", 3},
      {"each quarter", 3},
      {"quarterly", 3},
      {"every three months", 3},
      {"every # months", 3},
      {"chaque trimestre", 3},
      {"tous les trois mois", 3},
      {"trimestriel", 3},
      {"trimestrielle", 3},
      {"cada trimestre", 3},
      {"cada tres meses", 3},
      {"trimestral", 3},
      {"كل تلت شهور", 3},
      {"كل ثلاث شهور", 3},
      {"كل ثلاثة أشهر", 3},
      {"every year", 4},
      {"each year", 4},
      {"per year", 4},
      {"a year", 4},
      {"yearly", 4},
      {"annually", 4},
      {"annual", 4},
      {"chaque année", 4},
      {"chaque an", 4},
      {"tous les ans", 4},
      {"par an", 4},
      {"annuel", 4},
      {"annuelle", 4},
      {"cada año", 4},
      {"todos los años", 4},
      {"al año", 4},
      {"por año", 4},
      {"anual", 4},
      {"كل عام", 4},
      {"كل سنة", 4},
      {"سنويا", 4},
      {"فالعام", 4},
  });
  return p;
}

// Gives the name for a code from recurrence_phrases(). The returned pointers are string literals,
// so they stay valid for the whole run and must not be freed.
const char* frequency_name(int v) {
  switch (v) {
    case 1:
      return "weekly";
    case 3:
      return "quarterly";
    case 4:
      return "yearly";
    // Code 2 has no case of its own and ends up here, together with any value outside 1 to 4. A
    // new code without a case would silently be reported as monthly.
    default:
      return "monthly";
  }
}

// The value says who owes whom. 1: the speaker owes or borrowed. 2: the speaker lent. 3: someone
// owes the speaker. 4: someone lent to the speaker. 5: a noun such as "debt", which gives no
// direction.
const std::vector<Phrase>& debt_phrases() {
  // The longest match has to win, because a shorter phrase inside it often means the reverse:
  // "lent" is 2 but "lent me" is 4, "owe" is 1 but "owe me" is 3, and "prêté" is 2 but "m' a
  // prêté" is 4. The space after the apostrophe in "j' ai" and "m' a" makes split_words give two
  // words, so the text has to be cut at that place too.
  static const auto p = make_phrases({
      {"i owe", 1},
      {"owe", 1},
      {"i borrowed", 1},
      {"borrowed", 1},
      {"je dois", 1},
      {"je lui dois", 1},
      {"j' ai emprunté", 1},
      {"emprunté", 1},
      {"le debo", 1},
      {"les debo", 1},
      {"debo", 1},
      {"pedí prestado", 1},
      {"me prestaron", 1},
      {"تسلفت", 1},
      {"كنسالو", 1},
      {"كنسالها", 1},
      {"كيسالني", 3},
      {"كتسالني", 3},
      {"كيتسالني", 3},
      {"i lent", 2},
      {"lent", 2},
      {"i loaned", 2},
      {"loaned", 2},
      {"j' ai prêté", 2},
      {"prêté", 2},
      {"le presté", 2},
      {"presté", 2},
      {"سلفت", 2},
      {"كنسال", 2},
      {"owes me", 3},
      {"owe me", 3},
      {"me doit", 3},
      {"me debe", 3},
      {"me deben", 3},
      {"lent me", 4},
      {"m' a prêté", 4},
      {"me prestó", 4},
      {"سلفني", 4},
      {"سلفاتني", 4},
      {"debt", 5},
      {"dette", 5},
      {"deuda", 5},
      {"دين", 5},
      {"كريدي", 5},
  });
  return p;
}

// Words that carry no description of their own. Several do matter to other tables: "paid" and
// "cost" are amount cues, "today" and "yesterday" are dates, "bill" is a topic word. Those
// readings have to happen before stopwords are dropped, or their clues are lost.
const std::unordered_set<std::string>& stopwords() {
  // All four languages share one set, so a word listed for one of them is ignored in the others as
  // well. Repeated entries, such as "was" or the English and Spanish "he", have no effect. Because
  // of folding, an entry also covers its accented look-alikes: "là" is stored as "la" and so takes
  // in the article.
  static const auto s = make_set({
      // English
      "i",
      "i'm",
      "im",
      "i've",
      "ive",
      "i'd",
      "me",
      "we",
      "us",
      "you",
      "it",
      "it's",
      "its",
      "they",
      "them",
      "he",
      "she",
      "him",
      "was",
      "were",
      "is",
      "are",
      "be",
      "been",
      "had",
      "have",
      "has",
      "did",
      "do",
      "does",
      "got",
      "get",
      "paid",
      "pay",
      "pays",
      "paying",
      "spent",
      "spend",
      "spending",
      "bought",
      "buy",
      "buying",
      "cost",
      "costs",
      "came",
      "come",
      "comes",
      "went",
      "go",
      "going",
      "took",
      "take",
      "picked",
      "pick",
      "up",
      "grabbed",
      "grab",
      "ordered",
      "order",
      "made",
      "make",
      "filled",
      "just",
      "about",
      "around",
      "approximately",
      "roughly",
      "altogether",
      "total",
      "in total",
      "also",
      "then",
      "so",
      "which",
      "that",
      "this",
      "there",
      "here",
      "what",
      "way",
      "home",
      "morning",
      "night",
      "evening",
      "afternoon",
      "lunchtime",
      "bill",
      "came",
      "to",
      "were",
      "was",
      "only",
      "really",
      "some",
      "like",
      "um",
      "uh",
      "okay",
      "ok",
      "please",
      "add",
      "put",
      "expense",
      "new",
      "and",
      "but",
      "or",
      "my",
      "your",
      "our",
      "their",
      "his",
      "her",
      "used",
      "using",
      "use",
      "via",
      "today",
      "yesterday",
      "worth",
      "each",
      "all",
      "when",
      "where",
      "who",
      "how",
      "after",
      "before",
      "while",
      "during",
      "week",
      "month",
      "year",
      "day",
      "days",
      // French
      "je",
      "j'",
      "j",
      "ai",
      "as",
      "avons",
      "avez",
      "ont",
      "nous",
      "vous",
      "il",
      "elle",
      "ils",
      "elles",
      "on",
      "ça",
      "ca",
      "c'",
      "c",
      "est",
      "était",
      "suis",
      "es",
      "été",
      "fait",
      "fais",
      "pris",
      "prendre",
      "prends",
      "acheté",
      "acheter",
      "achète",
      "payé",
      "payer",
      "paie",
      "dépensé",
      "dépenser",
      "coûté",
      "coûte",
      "coûtait",
      "passé",
      "passée",
      "allé",
      "allée",
      "aller",
      "eu",
      "y",
      "me",
      "m'",
      "m",
      "qu'",
      "que",
      "qui",
      "environ",
      "tout",
      "tous",
      "ce",
      "cet",
      "cette",
      "ces",
      "matin",
      "soir",
      "midi",
      "rentrer",
      "chercher",
      "quelques",
      "n'",
      "ne",
      "pas",
      "se",
      "s'",
      "lui",
      "leur",
      "là",
      "puis",
      "aussi",
      "donc",
      "alors",
      "en tout",
      "total",
      "mais",
      "ou",
      // Spanish
      "yo",
      "he",
      "ha",
      "has",
      "hemos",
      "han",
      "mi",
      "se",
      "le",
      "lo",
      "hice",
      "hecho",
      "hacer",
      "compré",
      "comprado",
      "comprar",
      "pagué",
      "pagado",
      "pagar",
      "gasté",
      "gastado",
      "gastar",
      "costó",
      "costado",
      "costaron",
      "cuesta",
      "pasé",
      "pasado",
      "fui",
      "ido",
      "ir",
      "al",
      "final",
      "que",
      "sobre",
      "más",
      "menos",
      "tomé",
      "tomado",
      "fue",
      "era",
      "eran",
      "es",
      "son",
      "esta",
      "este",
      "esto",
      "mañana",
      "tarde",
      "noche",
      "también",
      "luego",
      "pero",
      "o",
      "unos",
      "unas",
      "aproximadamente",
      "casi",
      "pago",
      "pagamos",
      "pagas",
      "paga",
      // Arabic (Moroccan and standard)
      "درت",
      "ديرت",
      "خديت",
      "خذيت",
      "شريت",
      "خلصت",
      "خلصنا",
      "كلفني",
      "دفعت",
      "مشيت",
      "جبت",
      "عطيت",
      "صرفت",
      "انا",
      "أنا",
      "ليا",
      "هاد",
      "هادي",
      "هذا",
      "هذه",
      "الصباح",
      "العشية",
      "الليل",
      "تقريبا",
      "بحوالي",
      "حوالي",
      "كان",
      "كانت",
      "كنخلص",
      "كنخلصو",
      "كنشري",
      "داك",
      "ديك",
      "راه",
      "را",
      "شي",
      "غير",
      "حتى",
      "تا",
      "اللي",
      "لي",
      "باش",
      "ديال",
      "دابا",
  });
  return s;
}

// Articles, possessives and loose quantity words that can stand before a noun. "a", "un", "une",
// "uno" and "una" are also the number 1 in number_words(), so "a hundred" and "a coffee" can be
// told apart only by the word that follows.
const std::unordered_set<std::string>& determiners() {
  static const auto s =
      make_set({"the",  "a",   "an",       "some",    "my",  "his",    "her",   "our", "their",
                "your", "le",  "la",       "les",     "l'",  "un",     "une",   "des", "du",
                "mon",  "ma",  "mes",      "son",     "sa",  "ses",    "notre", "nos", "votre",
                "el",   "los", "las",      "uno",     "una", "unos",   "unas",  "mis", "su",
                "sus",  "tu",  "quelques", "several", "few", "couple", "of"});
  return s;
}

// Prepositions and conjunctions, the opposite of run_links(). No word is in both sets, and a new
// entry should keep it that way, because it would otherwise both end and continue the same run of
// words.
const std::unordered_set<std::string>& run_breakers() {
  // "à" folds to "a", so the two entries share one key, and the English article finds it as well.
  static const auto s = make_set(
      {"for",   "pour",   "para", "por", "at",   "in",   "on",  "to",   "into", "au",   "aux",
       "à",     "a",      "chez", "en",  "from", "dans", "sur", "from", "per",  "than", "because",
       "parce", "porque", "من",   "ف",   "في",   "ب",    "عند", "when", "since"});
  return s;
}

// Words that can hold a name together, as in "bread and butter" or "tarte de pommes". "and", "et"
// and "y" are in item_separators() too, so a link may also turn out to be the border between two
// expenses, for example when each side has its own amount.
const std::unordered_set<std::string>& run_links() {
  static const auto s =
      make_set({"with", "avec", "con", "of", "de", "d'", "del", "and", "et", "y", "e", "&", "مع"});
  return s;
}

// Words that often stand next to the price, useful when a sentence has more than one number. In "2
// coffees for 6" the cue "for" points to 6 and leaves 2 as a quantity.
const std::unordered_set<std::string>& amount_cues() {
  static const auto s = make_set(
      {"for",   "paid",    "pay",      "cost",    "costs",   "spent",   "was", "were", "came",
       "is",    "pour",    "payé",     "coûté",   "coûte",   "dépensé", "à",   "por",  "pagué",
       "costó", "costado", "costaron", "gasté",   "son",     "fueron",  "ب",   "خلصت", "خلصنا",
       "بـ",    "total",   "amount",   "montant", "importe", "at"});
  return s;
}

// Words that can start another expense in the same sentence, as in "coffee 3 then taxi 10".
// "also", "plus" and "aussi" are in addition_words() too, where they ask for something to be
// added.
const std::unordered_set<std::string>& item_separators() {
  static const auto s =
      make_set({"and", "then", "also", "plus", "et", "puis", "ensuite", "aussi", "y", "luego",
                "después", "además", "و", "ثم", "من بعد", "and then", "et puis"});
  return s;
}

// Words for the means of payment in general, including cash. They show that a wallet or account is
// being mentioned, not which one.
const std::unordered_set<std::string>& wallet_words() {
  static const auto s =
      make_set({"wallet", "card",          "account", "purse",   "portefeuille", "carte",
                "compte", "porte-monnaie", "cartera", "tarjeta", "cuenta",       "monedero",
                "بطاقة",  "الكارطة",       "كارطة",   "الحساب",  "حساب",         "البزطام",
                "بزطام",  "cash",          "espèces", "efectivo"});
  return s;
}

// Turns a meal verb into the noun to show for it, so "almorcé" gives "almuerzo".
const std::unordered_map<std::string, std::string>& activity_nouns() {
  static const auto m = [] {
    std::unordered_map<std::string, std::string> t;
    // Only the key is folded; the noun keeps its accents because it is meant for display. It has
    // to be folded before it is looked up in concepts(): "almuerzo" then leads to "restaurant" and
    // "desayuno" to "cafe". The noun "souper" has no entry there.
    auto add = [&](const char* verb, const char* noun) { t[text::fold(verb)] = noun; };
    add("déjeuné", "déjeuner");
    add("dîné", "dîner");
    add("diné", "dîner");
    add("soupé", "souper");
    add("cené", "cena");
    add("comí", "comida");
    add("almorcé", "almuerzo");
    add("desayuné", "desayuno");
    add("lunched", "lunch");
    add("dined", "dinner");
    add("تغديت", "غدا");
    add("تعشيت", "عشا");
    add("فطرت", "فطور");
    return t;
  }();
  return m;
}

// Maps an everyday word to one of nine topic names. The names are plain strings that merchants()
// and idioms() use as well, so a renamed topic has to be changed in all three tables, and the
// compiler will not notice one that was missed.
const std::unordered_map<std::string, std::string>& concepts() {
  static const auto m = [] {
    std::unordered_map<std::string, std::string> t;
    auto add = [&](const char* topic, std::initializer_list<const char*> ws) {
      // A later write replaces an earlier one, so a word listed under two topics would keep the
      // last. Near forms can differ on purpose of meaning: "compra" is groceries while "compras"
      // is shopping, so each form is looked up whole and not by its stem.
      for (auto* w : ws) t[text::fold(w)] = topic;
    };
    add("restaurant",
        {"restaurant", "restaurants", "restaurante", "restaurantes", "resto",    "lunch",
         "dinner",     "brunch",      "meal",        "meals",        "sandwich", "sandwiches",
         "dining",     "eating",      "déjeuner",    "dîner",        "repas",    "comida",
         "cena",       "almuerzo",    "tapas",       "pizza",        "burger",   "sushi",
         "takeaway",   "مطعم",        "الريسطو",     "غدا",          "عشا",      "ماكلة",
         "food",       "nourriture",  "comer",       "eat"});
    add("groceries",
        {"groceries",    "grocery", "supermarket", "supermarché",  "courses", "épicerie",
         "supermercado", "compra",  "mercado",     "alimentation", "القاضية", "قضية",
         "الخضرة",       "خضرة",    "سوبرمارشي",   "مشتريات",      "البيت",   "household",
         "market",       "marché",  "provisions"});
    add("transport",
        {"fuel",      "gas",        "petrol",     "taxi",     "uber",      "bus",     "train",
         "metro",     "subway",     "car",        "parking",  "carburant", "essence", "trajet",
         "transport", "transports", "transporte", "gasolina", "billete",   "tren",    "autobús",
         "coche",     "voiture",    "طاكسي",      "تاكسي",    "ليصانص",    "بنزين",   "الطوبيس",
         "ترام",      "الترام",     "tram",       "ride",     "travel",    "trip",    "viaje",
         "trayecto",  "voyage",     "flight",     "vol",      "vuelo",     "مشوار",   "التران",
         "طوموبيل",   "sncf",       "toll",       "péage"});
    add("entertainment", {"cinema",
                          "cinéma",
                          "ciné",
                          "movie",
                          "movies",
                          "film",
                          "concert",
                          "theatre",
                          "theater",
                          "théâtre",
                          "show",
                          "spectacle",
                          "cine",
                          "película",
                          "concierto",
                          "entertainment",
                          "divertissement",
                          "loisirs",
                          "loisir",
                          "ocio",
                          "entretenimiento",
                          "سينما",
                          "ترفيه",
                          "games",
                          "game",
                          "jeux",
                          "juegos",
                          "museum",
                          "musée",
                          "museo",
                          "fun"});
    add("cafe", {"coffee",    "café",           "cafe",         "croissant",   "croissants",
                 "breakfast", "petit-déjeuner", "desayuno",     "قهوة",        "مسمن",
                 "فطور",      "بغرير",          "حرشة",         "boulangerie", "bakery",
                 "panadería", "pastry",         "viennoiserie", "tea",         "thé",
                 "té",        "أتاي",           "cafés",        "coffees",     "latte",
                 "cappuccino"});
    add("shopping",
        {"clothes",    "shoes",  "sneakers", "shirt",   "trainers", "chaussures", "vêtements",
         "zapatillas", "ropa",   "zapatos",  "ملابس",   "حوايج",    "صباط",       "shopping",
         "compras",    "achats", "achat",    "running", "jacket",   "veste",      "chaqueta",
         "dress",      "robe",   "vestido",  "t-shirt"});
    add("health",
        {"pharmacy", "doctor", "medicine",     "medicines", "pharmacie", "médecin", "médicaments",
         "farmacia", "médico", "medicamentos", "فرمسيان",   "طبيب",      "دوا",     "health",
         "santé",    "salud",  "dentist",      "dentiste",  "dentista",  "صحة"});
    // "bill" is a stopword too. It can still select this topic as long as topics are looked up on
    // the full list of words.
    add("bills", {"electricity", "water",     "internet",  "phone",     "rent",  "loyer",
                  "électricité", "eau",       "factura",   "alquiler",  "luz",   "agua",
                  "ضو",          "الما",      "كرا",       "bills",     "bill",  "factures",
                  "facturas",    "utilities", "téléphone", "teléfono",  "wifi",  "فاتورة",
                  "انترنيت",     "الانترنيت", "insurance", "assurance", "seguro"});
    add("subscriptions", {"subscription", "subscriptions", "abonnement", "suscripción", "netflix",
                          "spotify", "اشتراك", "abonnements"});
    return t;
  }();
  return m;
}

// Maps a folded shop or service name to its display spelling, its topic and a service flag. Some
// names are in concepts() as well, with the same topic, and the two have to agree or the result
// would depend on which table is asked first.
const std::unordered_map<std::string, Merchant>& merchants() {
  static const auto m = [] {
    std::unordered_map<std::string, Merchant> t;
    auto add = [&](const char* name, const char* topic, bool service = false) {
      // The key is folded for matching while the stored name keeps its capitals. A name in another
      // script is an entry of its own and is shown in that script.
      t[text::fold(name)] = {name, topic, service};
    };
    add("Carrefour", "groceries");
    add("Mercadona", "groceries");
    add("Marjane", "groceries");
    add("مرجان", "groceries");
    add("BIM", "groceries");
    add("Lidl", "groceries");
    add("Aldi", "groceries");
    add("Auchan", "groceries");
    add("Leclerc", "groceries");
    add("Monoprix", "groceries");
    add("Franprix", "groceries");
    add("Tesco", "groceries");
    add("Sainsbury's", "groceries");
    add("Walmart", "groceries");
    add("Acima", "groceries");
    add("Alcampo", "groceries");
    add("Eroski", "groceries");
    add("Decathlon", "shopping");
    add("Zara", "shopping");
    add("Primark", "shopping");
    add("IKEA", "shopping");
    add("Amazon", "shopping");
    add("Starbucks", "cafe");
    add("McDonald's", "restaurant");
    add("KFC", "restaurant");
    // The flag cannot be worked out from the topic: all entries that set it are transport, but the
    // train operators below have the same topic and leave it false.
    add("Uber", "transport", true);
    add("inDrive", "transport", true);
    add("Careem", "transport", true);
    add("Bolt", "transport", true);
    add("Heetch", "transport", true);
    add("Cabify", "transport", true);
    add("Renfe", "transport");
    add("SNCF", "transport");
    add("ONCF", "transport");
    add("Ouigo", "transport");
    add("Netflix", "subscriptions");
    add("Spotify", "subscriptions");
    return t;
  }();
  return m;
}

// Fixed expressions whose meaning is not in their single words, each with a ready title in four
// languages and a topic. "filled up" contains no word for fuel, yet it gives the title "Fuel" and
// the topic transport.
const std::vector<Idiom>& idioms() {
  static const auto v = [] {
    std::vector<Idiom> out;
    // The titles are passed by position as English, French, Spanish, Arabic. All are const char*,
    // so two that are swapped still compile and show up only as a title in the wrong language.
    auto add = [&](std::initializer_list<const char*> phrases, const char* en, const char* fr,
                   const char* es, const char* ar, const char* topic) {
      // Each phrase becomes a separate Idiom with its own copy of the folded words, so variants
      // can be matched independently and still give the same titles.
      for (auto* p : phrases) out.push_back({split_words(p), en, fr, es, ar, topic});
    };
    // "filled up" is also the start of "filled up the car". Both give the same title, but the
    // longer match accounts for more of the sentence and leaves no stray "the car" behind.
    add({"filled up", "fill up", "filled the tank", "fill the tank", "filled up the car",
         "gas station", "petrol station", "fait le plein", "faire le plein", "plein d'essence",
         "llené el depósito", "eché gasolina", "echar gasolina", "عمرت ليصانص", "عمرت الطوموبيل"},
        "Fuel", "Carburant", "Gasolina", "ليصانص", "transport");
    // "weekly" is a recurrence phrase by itself, with code 1, so "weekly groceries" can hit both
    // tables.
    add({"weekly groceries", "groceries for the week", "courses de la semaine", "compra semanal",
         "compra de la semana"},
        "Weekly groceries", "Courses de la semaine", "Compra semanal", "قضية السيمانة",
        "groceries");
    return out;
  }();
  return v;
}

// Counts how many words belong to a short list of typical words for each language and returns the
// language with the most. The words must be lowercased but still have their accents, since the
// lists are not folded: "pagué" counts for Spanish, "pague" does not. A word that occurs twice
// counts twice.
Lang guess_language(const std::vector<std::string>& words, bool arabic) {
  // The caller's flag decides before any word is counted, so even a sentence with several French
  // words is reported as Arabic when it is set.
  if (arabic) return Lang::Ar;
  static const auto en =
      make_lower_set({"the",   "i",         "my",     "and",  "for",   "with", "was", "paid",
                      "today", "yesterday", "bought", "of",   "at",    "it",   "to",  "spent",
                      "owe",   "owes",      "me",     "lent", "every", "this", "had"});
  static const auto fr =
      make_lower_set({"je", "j'",   "le",          "la",  "les",  "et",    "pour",   "avec", "est",
                      "ai", "hier", "aujourd'hui", "des", "chez", "du",    "une",    "ça",   "à",
                      "c'", "pris", "suis",        "au",  "payé", "euros", "chaque", "mois"});
  static const auto es = make_lower_set({"el",  "los",   "las",  "y",    "por",    "para", "con",
                                         "he",  "me",    "ha",   "ayer", "hoy",    "una",  "que",
                                         "del", "pagué", "cada", "mes",  "compré", "esta", "mi"});
  // Hits for English, French and Spanish in that order. "hoy compré una pizza" gives 0, 0 and 3,
  // hence Spanish. A word may score for two languages, as "me" does for English and Spanish.
  int se = 0, sf = 0, ss = 0;
  for (const auto& w : words) {
    se += en.count(w);
    sf += fr.count(w);
    ss += es.count(w);
  }
  // Without this test three zeros would satisfy the next comparison and an unknown or empty
  // sentence would be reported as English.
  if (se == 0 && sf == 0 && ss == 0) return Lang::Any;
  // Ties go to English first and then to French, because both comparisons accept equality. The
  // single word "me" scores 1 for English and 1 for Spanish and so gives English.
  if (se >= sf && se >= ss) return Lang::En;
  if (sf >= ss) return Lang::Fr;
  return Lang::Es;
}

const std::unordered_set<std::string>& removal_words() {
  static const auto s = make_set(
      {"remove",    "delete",  "drop",     "cancel", "forget",  "erase",  "scratch", "supprime",
       "supprimer", "enlève",  "enlever",  "retire", "retirer", "annule", "oublie",  "quita",
       "quitar",    "elimina", "eliminar", "borra",  "borrar",  "olvida", "cancela", "حيد",
       "مسح",       "امسح",    "نحي",      "حذف",    "الغي"});
  return s;
}
// Words that ask for something to be added. The Arabic "حتى" is also in due_markers(), where it
// introduces a deadline, so it needs a look at what follows.
const std::unordered_set<std::string>& addition_words() {
  static const auto s =
      make_set({"add", "also", "plus", "ajoute", "ajouter", "rajoute", "aussi", "añade", "agrega",
                "añadir", "agregar", "también", "زيد", "زيدي", "حتى"});
  return s;
}
// Words that reverse what is said near them, as in "not recurring". "pas" is a stopword as well,
// so negation has to be checked before stopwords are removed.
const std::unordered_set<std::string>& negations() {
  static const auto s =
      make_set({"not", "no", "isn't", "wasn't", "pas", "non", "ماشي", "لا", "ما"});
  return s;
}
const std::unordered_set<std::string>& description_cues() {
  static const auto s =
      make_set({"description", "call", "rename", "named", "called", "name", "libellé", "appelle",
                "renomme", "descripción", "llámalo", "llama", "nombre", "سميه", "الوصف", "سمية"});
  return s;
}
// Mixes clear words such as "category" with weak ones such as "put", "in" and "dans". The weak
// ones turn up in ordinary expense sentences, so they suggest a category only when a known
// category name follows.
const std::unordered_set<std::string>& category_cues() {
  static const auto s = make_set({"category", "catégorie", "categoría", "categoria", "فئة", "الفئة",
                                  "الصنف", "put", "mets", "pon", "under", "dans", "en", "in"});
  return s;
}
// "non-recurring" contains "recurring", which has the opposite meaning in recurring_words().
// Whole-word lookups keep them apart; a substring search would not.
const std::unordered_set<std::string>& not_recurring_words() {
  static const auto s = make_set({"one-off", "oneoff", "once", "ponctuel", "ponctuelle", "puntual",
                                  "única", "non-recurring", "nonrecurring"});
  return s;
}
// "subscription", "abonnement" and "suscripción" also select the subscriptions topic in
// concepts(), so one word can set both the topic and the repetition. No frequency is given here;
// that comes from recurrence_phrases().
const std::unordered_set<std::string>& recurring_words() {
  static const auto s =
      make_set({"recurring", "recurrent", "récurrent", "récurrente", "recurrente", "repeating",
                "subscription", "abonnement", "suscripción", "مكرر", "شهري"});
  return s;
}
// Nouns that name a debt without saying who owes. Some are also in debt_phrases() with the
// undirected code 5, so the direction has to come from other words.
const std::unordered_set<std::string>& debt_words() {
  static const auto s =
      make_set({"debt", "loan", "dette", "prêt", "deuda", "préstamo", "دين", "كريدي", "سلف"});
  return s;
}
// Selects an entry in a list by its place: 1 to 4 from the front, -1 for the last. The count
// starts at 1, so the index is the value minus one, and -1 needs a branch of its own before that
// subtraction. With three entries, "second" is index 1 and "last" is index 2.
const std::unordered_map<std::string, int>& position_words() {
  static const auto m = [] {
    std::unordered_map<std::string, int> t;
    auto add = [&](std::initializer_list<const char*> ws, int p) {
      for (auto* w : ws) t[text::fold(w)] = p;
    };
    add({"first", "premier", "première", "primero", "primera", "الأول", "اللول", "الاولى",
         "الأولى"},
        1);
    add({"second", "deuxième", "seconde", "second", "segundo", "segunda", "الثاني", "التاني",
         "الثانية"},
        2);
    add({"third", "troisième", "tercero", "tercera", "الثالث", "التالت", "الثالثة"}, 3);
    add({"fourth", "quatrième", "cuarto", "cuarta", "الرابع"}, 4);
    add({"last", "dernier", "dernière", "último", "última", "اللخر", "الأخير", "الاخير", "الأخيرة"},
        -1);
    return t;
  }();
  return m;
}

}  // namespace pennix::functions::lexicon
