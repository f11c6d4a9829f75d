/*
 * Turns a spoken sentence into expense items, and applies spoken corrections to such items, by
 * matching word lists against tokens. read_sentence tokenizes the text, guesses its language,
 * merges numbers and currencies, then runs the finders for dates, recurrences, wallets, debts and
 * amounts. The finders share one Sentence and claim tokens in its used array, so their order
 * decides who gets a contested word. items_of cuts the sentence into one segment per amount, and
 * build_item fills an item from each. apply_correction reads a correction the same way, picks the
 * items it names and overwrites the fields it speaks of.
 */
#include "interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "lexicon.h"
#include "text.h"

namespace pennix::functions {

// ---------------------------------------------------------------- calendar

namespace {

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int month_days(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}
// days since 1970-01-01 (proleptic Gregorian)
long days_from_civil(int y, int m, int d) {
  // The year is counted from March, which puts the leap day at its very end: January and February
  // belong to the year before, so 2024-02-29 lies in year 2023 here.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // (153 * mp + 2) / 5 is the number of days before a month counted from March: 0 for March, 31
  // for April, 61 for May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01, so the
  // result for 1970-01-01 is 0.
  return era * 146097 + doe - 719468;
}
// The inverse of days_from_civil, and it must keep the same March-based count: 0 gives 1970-01-01
// and -1 gives 1969-12-31.
CivilDate civil_from_days(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The corrections take the leap days out before dividing by 365; without them the last days of a
  // leap cycle would spill into the next year.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 were counted with the year before, so the calendar year is one higher for them.
  return {static_cast<int>(y + (m <= 2)), m, d};
}

}  // namespace

// The zero padding gives the ten-character shape that parse_iso_date reads back.
std::string CivilDate::iso() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

// Today in the local time zone of the process, not in UTC, so the zone settings decide when the
// date changes. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
CivilDate civil_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Going through day numbers handles the ends of months and years: 2024-02-28 plus 2 is 2024-03-01.
// A negative count goes back in time.
CivilDate add_days(CivilDate d, int days) {
  return civil_from_days(days_from_civil(d.year, d.month, d.day) + days);
}

// Sunday is 0. 1970-01-01 was a Thursday, so day 0 gives 4. The second branch keeps the result in
// 0 to 6 for days before 1969-12-28, where % yields a negative value: -5 gives 6, a Saturday.
// find_dates subtracts this from the values of lexicon::weekdays(), so both must number the days
// alike.
int weekday_of(CivilDate d) {
  long z = days_from_civil(d.year, d.month, d.day);
  return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

std::optional<CivilDate> parse_iso_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  int m = (s[5] - '0') * 10 + (s[6] - '0');
  int d = (s[8] - '0') * 10 + (s[9] - '0');
  // The month has to be checked before month_days uses it as an index. The day is held to the real
  // length of the month, so 2023-02-29 is refused and 2024-02-29 accepted.
  if (m < 1 || m > 12 || d < 1 || d > month_days(y, m)) return std::nullopt;
  return CivilDate{y, m, d};
}

// ---------------------------------------------------------------- reading the sentence

namespace {

using lexicon::Lang;
using text::Token;

// One way to say a currency, as the token keys it is made of. One currency usually has several
// forms with the same code.
struct CurrencyForm {
  std::vector<std::string> words;
  std::string code;
  bool needs_number = false;  // short codes ("mad", "dh") only next to a number or in capitals
};

// A date found in the tokens [b, e). A Spend date becomes an item's date and a Due date the
// due_date of a debt. A Future date is recorded and its words are claimed, but no item takes it
// over.
struct DateMention {
  size_t b, e;
  CivilDate date;
  enum Role { Spend, Future, Due } role;
};

// A repetition found in the tokens [b, e); freq is the number that lexicon::frequency_name turns
// into text.
struct RecurMention {
  size_t b, e;
  int freq;
};

// A debt phrase in the tokens [b, e). The person may stand before or after it with other words
// between, so the name has a range of its own.
struct DebtMention {
  size_t b, e;
  int kind;
  size_t person_b = 0, person_e = 0;  // token range of the person, empty when none
};

// A wallet named in the tokens [b, e). The wallet field is an index into ctx.wallets, so the
// mention has a meaning only with the context it was found in.
struct WalletMention {
  size_t b, e;
  size_t wallet;
};

// An amount in the tokens [b, e), including its currency and cents. linked tells that a currency
// stood next to the number; a bare number has it false and may still get a code from an earlier
// amount.
struct Amount {
  size_t b, e;
  size_t num;  // index of the number token
  double value;
  std::string code;
  bool linked;
};

// What one sentence was read as. used runs parallel to t and marks the tokens a finder has
// claimed. The ranges of the mentions are indexes into t, so no token may be added or removed once
// the finders have started.
struct Sentence {
  std::vector<Token> t;
  std::vector<char> used;
  Lang lang = Lang::Any;
  std::vector<DateMention> dates;
  std::vector<RecurMention> recurs;
  std::vector<DebtMention> debts;
  std::vector<WalletMention> wallets;
  std::vector<Amount> amounts;
};

bool is_word(const Token& t) {
  return t.kind == Token::Word;
}

// Strips the Arabic conjunction "و" glued to a word: "وخلصت" -> "خلصت".
std::string strip_waw(const std::string& key) {
  static const std::string waw = "\xD9\x88";  // و
  // The key must be longer than four bytes, and Arabic letters take two bytes each in UTF-8, so at
  // least two letters remain after the cut. A word whose own first letter is و is cut too, which
  // is why several callers also look up the whole key.
  if (key.size() > waw.size() + 2 && key.compare(0, waw.size(), waw) == 0)
    return key.substr(waw.size());
  return key;
}
bool has_waw(const Token& t) {
  return is_word(t) && strip_waw(t.key) != t.key;
}

bool in(const std::unordered_set<std::string>& s, const std::string& k) {
  return s.count(k) != 0;
}

// Words that carry grammar rather than content. The last test takes the whole key, for a stopword
// that itself begins with و. A bare "a" is added for English alone, since it can mean something
// else in other languages.
bool is_function_word(const std::string& k0, Lang lang) {
  std::string k = strip_waw(k0);
  if (lang == Lang::En && k == "a") return true;
  return in(lexicon::stopwords(), k) || in(lexicon::determiners(), k) ||
         in(lexicon::run_breakers(), k) || in(lexicon::run_links(), k) ||
         in(lexicon::stopwords(), k0);
}

// Number words --------------------------------------------------------------

const lexicon::NumWord* number_word(const Token& t, Lang lang, bool allow_waw,
                                    bool* waw = nullptr) {
  // Looks up the exact spelling first, then the folded key, then, when allowed, the key without a
  // glued و. That last case is reported through waw, so the caller can refuse it at the start of a
  // number. The result points into the lexicon, and null means no number word.
  if (!is_word(t)) return nullptr;
  const auto& nw = lexicon::number_words();
  auto try_key = [&](const std::string& k) -> const lexicon::NumWord* {
    auto it = nw.find(k);
    if (it == nw.end()) return nullptr;
    const auto& w = it->second;
    // A word of another language is refused only when both languages are known; an entry or a
    // sentence marked Any fits everything.
    if (w.lang != Lang::Any && lang != Lang::Any && w.lang != lang) {
      // un/une are French and Spanish; "tres" and "once" are Spanish only.
      bool romance_un = (k == "un") && (lang == Lang::Fr || lang == Lang::Es);
      if (!romance_un) return nullptr;
    }
    // "once" is eleven in Spanish but an ordinary word in English, so with the language unknown it
    // is not read as a number.
    if (w.lang == Lang::Es && lang == Lang::Any && (k == "once")) return nullptr;
    return &w;
  };
  if (auto* w = try_key(t.lower)) return w;
  if (auto* w = try_key(t.key)) {
    // folded key matched: accept unless the accented spelling is a different word ("très")
    if (t.lower == "très") return nullptr;
    return w;
  }
  if (allow_waw) {
    std::string s = strip_waw(t.key);
    if (s != t.key) {
      if (auto* w = try_key(s)) {
        if (waw) *waw = true;
        return w;
      }
    }
  }
  return nullptr;
}

// Builds one number from successive number words. cur collects the part below a thousand, and a
// multiplier moves it into total. "two million three hundred thousand five" goes 2, then total
// 2000000, cur 300, total 2300000, cur 5, which makes 2300005.
struct NumAcc {
  long long total = 0, cur = 0;
  lexicon::NumKind last{};
  bool any = false;
  bool arabic = false;

  // Tells whether w can continue the number. add does not check this, so fits has to be asked
  // before it for each word after the first. A refusal ends the number: after 20, the word for 30
  // finds the tens place taken, so "twenty thirty" stays two numbers.
  bool fits(const lexicon::NumWord& w) const {
    using K = lexicon::NumKind;
    if (!any) return true;
    // The cap also prevents overflow: 10^12 times a million is 10^18, still below the long long
    // maximum of about 9.2 * 10^18.
    if (value() > 1000000000000LL) return false;  // "million million million..." is no amount
    // The last two digits show whether the tens and units places are still free.
    long long low = cur % 100;
    switch (w.kind) {
      case K::Unit:
        if (last == K::Unit) return false;
        if (last == K::Teen && !(low >= 10 && low % 10 == 0 && low != 10)) {
          // French 70/90: soixante-dix-sept, quatre-vingt-dix-neuf
          return low == 70 || low == 90 || (low == 10 && cur >= 100 && false);
        }
        if (last == K::Teen && low == 10) return false;
        // A unit needs a free units place. After "soixante-dix" low is 70, so "sept" still fits
        // and makes 77.
        return low % 10 == 0;
      case K::Teen:
        if (low == 0) return true;
        // French counts on from 60 and from 80 with the words for 10 to 19, so 60 and 15 make 75,
        // and 80 and 15 make 95.
        if ((low == 60 || low == 80) && last == K::Tens)
          return true;  // soixante-dix, quatre-vingt-dix
        return false;
      case K::Tens:
        if (low == 0) return true;
        if (w.value == 20 && low == 4 && last == K::Unit && !arabic) return true;  // quatre-vingts
        if (arabic && low < 10 && last == K::Unit) return true;  // ربعة وعشرين
        return false;
      case K::Hundreds:
        // Such a word brings its hundreds with it and is added, not multiplied, so it can only
        // open a group.
        return cur == 0;
      case K::HundredMul:
        // The factor before a hundred may be up to 99: "fifteen hundred" is 15 * 100. A second
        // hundred is refused, because cur is then at least 100.
        return cur < 100;
      case K::ThousandMul:
        // One group of thousands fits into each million: after "two million" total is 2000000 and
        // a thousand is welcome, but after "two thousand" total is 2000 and another is refused.
        return total % 1000000 == 0 || total == 0;
      case K::MillionMul:
        return true;
    }
    return false;
  }
  void add(const lexicon::NumWord& w) {
    using K = lexicon::NumKind;
    switch (w.kind) {
      case K::Unit:
      case K::Teen:
      case K::Hundreds:
        cur += w.value;
        break;
      case K::Tens:
        // The 4 of "quatre" is already in cur, so 76 more makes 80. In Arabic a 4 followed by 20
        // really is 24, so it takes the plain addition.
        if (w.value == 20 && cur % 100 == 4 && last == K::Unit && !arabic) {
          cur += 76;  // 4 -> 80
        } else {
          cur += w.value;
        }
        break;
      case K::HundredMul:
        // A multiplier with nothing before it counts once, so "cent" alone is 100; the thousand
        // and million cases do the same.
        cur = (cur == 0 ? 1 : cur) * 100;
        break;
      case K::ThousandMul:
        total += (cur == 0 ? 1 : cur) * 1000;
        cur = 0;
        break;
      case K::MillionMul:
        // A million multiplies everything said so far, the thousands included: "two thousand
        // million" is 2000 * 1000000.
        total = (total + cur == 0 ? 1 : total + cur) * 1000000;
        cur = 0;
        break;
    }
    last = w.kind;
    any = true;
  }
  long long value() const { return total + cur; }
};

// Accepts null, so the result of number_word can be passed in directly.
bool is_multiplier(const lexicon::NumWord* w) {
  return w && (w->kind == lexicon::NumKind::HundredMul ||
               w->kind == lexicon::NumKind::ThousandMul || w->kind == lexicon::NumKind::MillionMul);
}

// Merges number words (and digits followed by "thousand" and the like) into Number tokens, and
// "1 200" into one number.
std::vector<Token> merge_numbers(const std::vector<Token>& in_toks, std::string_view src,
                                 Lang lang) {
  // Walks the tokens once, with i at the first unread one. Groups of digits are tried first, then
  // digits with a multiplier word, then number words; a token that fits none of these is copied
  // unchanged.
  std::vector<Token> out;
  const bool arabic = lang == Lang::Ar;
  size_t i = 0;
  const size_t n = in_toks.size();
  // Makes one token for the tokens [b, e). It keeps the source range from the first to the last of
  // them, so text cut from the source by token offsets stays right after merging.
  auto make_num = [&](size_t b, size_t e, double v, bool words) {
    Token t;
    t.kind = Token::Number;
    t.begin = in_toks[b].begin;
    t.end = in_toks[e - 1].end;
    t.text = std::string(src.substr(t.begin, t.end - t.begin));
    t.key = text::fold(t.text);
    t.lower = t.key;
    t.value = v;
    t.integer = std::floor(v) == v;
    t.from_words = words;
    // A number said in words keeps 0 digits, so year_at, which asks for four, does not take it for
    // a year. A number merged from digits gets a real count: "1 200" has 4.
    t.digits = 0;
    if (!words) {
      for (double x = v; x >= 1 && t.digits < 30; x /= 10) ++t.digits;
    }
    return t;
  };
  while (i < n) {
    const Token& t = in_toks[i];
    // "1 200": a group of up to three digits followed by exactly three digits
    if (t.kind == Token::Number && t.integer && t.digits <= 3 && t.digits > 0 && i + 1 < n &&
        in_toks[i + 1].kind == Token::Number && in_toks[i + 1].digits == 3 &&
        in_toks[i + 1].integer && in_toks[i + 1].text.size() == 3 &&
        in_toks[i + 1].begin == t.end + 1) {
      // The groups must be exactly one byte apart. "1 200 500" becomes 1 * 1000 + 200, and the
      // loop then makes 1200 * 1000 + 500.
      double v = t.value * 1000 + in_toks[i + 1].value;
      size_t e = i + 2;
      while (e < n && in_toks[e].kind == Token::Number && in_toks[e].digits == 3 &&
             in_toks[e].text.size() == 3 && in_toks[e].begin == in_toks[e - 1].end + 1) {
        v = v * 1000 + in_toks[e].value;
        ++e;
      }
      out.push_back(make_num(i, e, v, false));
      i = e;
      continue;
    }
    // digits then a multiplier word: "2 thousand", "5 mille"
    if (t.kind == Token::Number && t.integer && i + 1 < n) {
      const auto* w = number_word(in_toks[i + 1], lang, false);
      // One multiplier word is used up, so "5 mille" gives 5 * 1000. "cents" is left out, because
      // "50 cents" is half a unit of money and not 5000.
      if (w &&
          (w->kind == lexicon::NumKind::ThousandMul || w->kind == lexicon::NumKind::MillionMul ||
           w->kind == lexicon::NumKind::HundredMul) &&
          !(w->kind == lexicon::NumKind::HundredMul && in_toks[i + 1].key == "cents")) {
        out.push_back(make_num(i, i + 2, t.value * static_cast<double>(w->value), false));
        i += 2;
        continue;
      }
    }
    bool waw = false;
    const auto* w = number_word(t, lang, arabic, &waw);
    // "a" counts only before a multiplier ("a hundred"); "cents" after digits is money, not 100
    if (w && t.key == "a" &&
        !(i + 1 < n && is_multiplier(number_word(in_toks[i + 1], lang, false))))
      w = nullptr;
    if (w && waw) w = nullptr;  // a number cannot start with "and"
    // "the second one", "this one": a pronoun, not a number
    if (w && w->value == 1 && i > 0 && is_word(in_toks[i - 1]) &&
        (lexicon::position_words().count(in_toks[i - 1].key) || in_toks[i - 1].key == "this" ||
         in_toks[i - 1].key == "that" || in_toks[i - 1].key == "which" ||
         in_toks[i - 1].key == "other"))
      w = nullptr;
    if (!w) {
      out.push_back(t);
      ++i;
      continue;
    }
    NumAcc acc;
    // Has to be set before the first call of fits, which lets a ten follow a unit only in Arabic.
    acc.arabic = arabic;
    acc.add(*w);
    size_t e = i + 1;
    while (e < n) {
      const Token& nx = in_toks[e];
      // connectors inside a number: "hundred and forty", "vingt et un", "cuarenta y tres", "و"
      if (is_word(nx) && in(lexicon::number_connectors(), nx.key) && e + 1 < n) {
        // The connector is used up only together with a number word that fits. In "twenty and
        // thirty" it stays a word of its own, so it can still separate two items.
        const auto* w2 = number_word(in_toks[e + 1], lang, false);
        if (w2 && acc.fits(*w2) && w2->kind != lexicon::NumKind::HundredMul &&
            w2->kind != lexicon::NumKind::ThousandMul) {
          acc.add(*w2);
          e += 2;
          continue;
        }
        break;
      }
      bool waw2 = false;
      // A glued و is welcome here, unlike at the start: Arabic joins units and tens with it.
      const auto* w2 = number_word(nx, lang, arabic, &waw2);
      if (!w2 || !acc.fits(*w2)) break;
      if (nx.key == "cents" || nx.key == "cent") {
        // English "cents" after an English number is money; French "cent(s)" multiplies
        if (lang == Lang::En) break;
      }
      acc.add(*w2);
      ++e;
    }
    double v = static_cast<double>(acc.value());
    // decimals: "twelve point five", "trois virgule cinq"
    if (e + 1 < n && is_word(in_toks[e]) && in(lexicon::decimal_points(), in_toks[e].key)) {
      const auto* d = number_word(in_toks[e + 1], lang, false);
      if (d && d->value < 100) {
        double frac = static_cast<double>(d->value);
        // A word below ten means tenths and a larger one hundredths: "twelve point five" is 12.5
        // and "twelve point fifty" is 12.50.
        v += frac < 10 ? frac / 10 : frac / 100;
        e += 2;
      } else if (in_toks[e + 1].kind == Token::Number && in_toks[e + 1].integer) {
        double frac = in_toks[e + 1].value;
        // Digits are scaled by how many were written, so the zero in "point 05" counts and gives
        // 0.05, not 0.5.
        double scale = std::pow(10.0, static_cast<double>(in_toks[e + 1].text.size()));
        v += frac / scale;
        e += 2;
      }
    }
    out.push_back(make_num(i, e, v, true));
    i = e;
  }
  return out;
}

// Currencies --------------------------------------------------------------

std::vector<CurrencyForm> currency_forms(const InterpretContext& ctx) {
  // Collects the ways the currencies of the context can be said, split by the same tokenizer as
  // the sentence, so mark_currencies can compare keys directly. A phrase that leaves no words is
  // skipped.
  std::vector<CurrencyForm> forms;
  auto add = [&](const std::string& phrase, const std::string& code) {
    if (phrase.empty()) return;
    auto toks = text::tokenize(phrase, {});
    CurrencyForm f;
    f.code = code;
    for (auto& t : toks) {
      if (t.kind == Token::Word || t.kind == Token::Number) f.words.push_back(t.key);
    }
    if (f.words.empty()) return;
    std::string codel = text::fold(code);
    // True for a single word that is the code itself or has at most three bytes. mark_currencies
    // then wants a number beside it or capitals, and a preposition before it is not enough.
    f.needs_number = f.words.size() == 1 && (f.words[0] == codel || f.words[0].size() <= 3);
    forms.push_back(f);
    // Adds a plural to longer words without a final s, so "euro" also matches "euros". Arabic
    // words and short codes get none.
    if (f.words.size() == 1 && !text::has_arabic(f.words[0]) && f.words[0].size() > 3 &&
        f.words[0].back() != 's') {
      CurrencyForm pl = f;
      pl.words[0] += "s";
      forms.push_back(pl);
    }
  };
  for (const auto& c : ctx.currencies) {
    std::string code = c.code;
    // The built-in forms are looked up by the code in capitals. The cast to unsigned char is
    // needed because toupper is undefined for negative values.
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    add(code, code);
    for (const auto& s : c.spoken_forms) add(s, code);
    add(c.display_name, code);
    bool alpha_symbol = !c.symbol.empty();
    // A symbol made only of letters is matched as a word. Others go to the tokenizer through
    // currency_symbols.
    for (unsigned char ch : c.symbol) alpha_symbol &= (std::isalpha(ch) != 0);
    if (alpha_symbol) add(c.symbol, code);
    auto it = lexicon::builtin_currency_forms().find(code);
    if (it != lexicon::builtin_currency_forms().end()) {
      for (const auto& s : it->second) add(s, code);
    }
  }
  // Longer forms come first, so a two-word name is tried before the single word inside it. The
  // stable sort keeps the order of the context among forms of equal length, so for a shared word
  // the currency listed first wins.
  std::stable_sort(forms.begin(), forms.end(), [](const CurrencyForm& a, const CurrencyForm& b) {
    return a.words.size() > b.words.size();
  });
  return forms;
}

// Lists the non-alphabetic symbols for the tokenizer. The first currency to claim a symbol keeps
// it. The symbols set in the context are added for every currency before any built-in one, so a
// built-in "$" cannot displace a "$" that a later currency carries itself.
std::vector<text::SymbolForm> currency_symbols(const InterpretContext& ctx) {
  std::vector<text::SymbolForm> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& sym, const std::string& code) {
    if (sym.empty() || seen.count(sym)) return;
    bool alpha = true;
    for (unsigned char ch : sym) alpha &= (std::isalpha(ch) != 0);
    if (alpha) return;  // alphabetic symbols are read as words
    seen.insert(sym);
    out.push_back({sym, code});
  };
  for (const auto& c : ctx.currencies) {
    std::string code = c.code;
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    add(c.symbol, code);
  }
  for (const auto& c : ctx.currencies) {
    std::string code = c.code;
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto it = lexicon::builtin_currency_forms().find(code);
    if (it == lexicon::builtin_currency_forms().end()) continue;
    for (const auto& s : it->second) {
      if (s == "€" || s == "$" || s == "£" || s == "¥") add(s, code);
    }
  }
  return out;
}

// At least one capital is required, so a text without letters, such as "12", does not pass.
bool all_upper_ascii(const std::string& s) {
  bool any = false;
  for (unsigned char c : s) {
    if (std::islower(c)) return false;
    any |= std::isupper(c) != 0;
  }
  return any;
}

// Rebuilds the token list with each accepted currency phrase as one Currency token. It has to run
// after merge_numbers, since a Number token next to the phrase is what usually proves it is money.
void mark_currencies(Sentence& s, const std::vector<CurrencyForm>& forms) {
  std::vector<Token> out;
  const auto& t = s.t;
  for (size_t i = 0; i < t.size();) {
    bool done = false;
    if (is_word(t[i])) {
      for (const auto& f : forms) {
        if (i + f.words.size() > t.size()) continue;
        bool ok = true;
        for (size_t k = 0; k < f.words.size() && ok; ++k) {
          ok = (is_word(t[i + k]) || t[i + k].kind == Token::Number) && t[i + k].key == f.words[k];
        }
        if (!ok) continue;
        size_t e = i + f.words.size();
        // a currency word counts next to a number, after "in"/"en"/"to" ("in dollars"), or as a
        // code in capitals; elsewhere it is an ordinary word ("un livre", "a pound of apples")
        bool near = (i > 0 && t[i - 1].kind == Token::Number) ||
                    (e < t.size() && t[e].kind == Token::Number) || all_upper_ascii(t[i].text);
        // A word before the phrase is checked only for forms that do not need a number, so "in
        // dollars" counts without an amount. A correction that changes just the currency depends
        // on this.
        if (!near && !f.needs_number && i > 0 && is_word(t[i - 1])) {
          static const std::set<std::string> before = {"in", "en",  "to",  "into", "a",
                                                       "à",  "and", "not", "pas",  "no",
                                                       "de", "ب",   "بال", "في",   "of"};
          near = before.count(t[i - 1].key) > 0;
        }
        // Goes on to the remaining forms, because a different one may match here with another rule
        // for what must stand near it.
        if (!near) continue;
        Token c;
        c.kind = Token::Currency;
        c.begin = t[i].begin;
        c.end = t[e - 1].end;
        c.text = t[i].text;
        for (size_t k = i + 1; k < e; ++k) c.text += " " + t[k].text;
        c.key = f.words.size() == 1 ? f.words[0] : c.text;
        c.code = f.code;
        out.push_back(c);
        i = e;
        done = true;
        break;
      }
    }
    if (!done) out.push_back(t[i++]);
  }
  s.t = std::move(out);
}

// Phrase matching --------------------------------------------------------------

// Number of tokens that `words` matches at i ('#' matches a number token), 0 when none.
size_t match_at(const std::vector<Token>& t, size_t i, const std::vector<std::string>& words,
                const std::vector<char>* used = nullptr) {
  if (i + words.size() > t.size() || words.empty()) return 0;
  for (size_t k = 0; k < words.size(); ++k) {
    const Token& x = t[i + k];
    // A finder that claims tokens passes used, so a phrase that overlaps an earlier find does not
    // match. Idioms and category names are looked up without it and may include claimed words.
    if (used && (*used)[i + k]) return 0;
    if (words[k] == "#") {
      if (x.kind != Token::Number) return 0;
      continue;
    }
    if (x.kind != Token::Word) return 0;
    // Only the first word of a phrase may carry a glued و, as in "وخلصت" for "خلصت".
    if (x.key != words[k] && !(k == 0 && strip_waw(x.key) == words[k])) return 0;
  }
  return words.size();
}

bool clause_break(const Token& t) {
  return t.kind == Token::Break;
}

// Dates --------------------------------------------------------------

CivilDate past_day_of_month(CivilDate today, int d) {
  // The latest such day that is not after today. On 2024-03-10, 5 gives 2024-03-05, while 31 goes
  // back a month and is clipped to 2024-02-29.
  int y = today.year, m = today.month;
  if (d > today.day) {
    if (--m == 0) {
      m = 12;
      --y;
    }
  }
  return {y, m, std::min(d, month_days(y, m))};
}
// The next such day, with today included. On 2024-01-31, 30 goes on to February and is clipped to
// 2024-02-29.
CivilDate future_day_of_month(CivilDate today, int d) {
  int y = today.year, m = today.month;
  if (d < today.day) {
    if (++m == 13) {
      m = 1;
      ++y;
    }
  }
  return {y, m, std::min(d, month_days(y, m))};
}
// A year of 0 means none was said, and the nearest fitting one is chosen. On 2024-03-10, December
// 25 is 2023-12-25 for money spent, and January 5 is 2025-01-05 when future is set.
CivilDate month_day(CivilDate today, int m, int d, int y, bool future) {
  if (y == 0) {
    y = today.year;
    bool after = m > today.month || (m == today.month && d > today.day);
    bool before = m < today.month || (m == today.month && d < today.day);
    if (!future && after) --y;
    if (future && before) ++y;
  }
  return {y, m, std::min(d, month_days(y, m))};
}

// The day of the month a token can stand for, or 0. A token with the key "#ord" counts whether or
// not plain numbers are allowed; the value must be a whole number from 1 to 31.
int token_day(const Token& t, bool allow_plain_number) {
  if (t.key == "#ord" || (t.kind == Token::Number && allow_plain_number)) {
    if (t.value >= 1 && t.value <= 31 && std::floor(t.value) == t.value)
      return static_cast<int>(t.value);
    return 0;
  }
  if (is_word(t)) {
    auto it = lexicon::ordinal_words().find(t.key);
    if (it != lexicon::ordinal_words().end()) return it->second;
  }
  return 0;
}

// The nearest marker to the left wins, within six tokens, and without one the date is taken as the
// day of spending. In "by the 5th" the word "by" makes it a due date.
DateMention::Role role_before(const Sentence& s, size_t i) {
  // look back within the clause for "by"/"before" (due) or "for"/"next" (not yet come)
  for (size_t k = 1; k <= 6 && k <= i; ++k) {
    const Token& x = s.t[i - k];
    if (clause_break(x)) break;
    if (!is_word(x)) continue;
    if (in(lexicon::due_markers(), x.key)) return DateMention::Due;
    if (in(lexicon::future_markers(), x.key)) return DateMention::Future;
    // A separator or a glued و shows that the words further left belong to another item, so their
    // markers must not reach this date.
    if (in(lexicon::item_separators(), x.key) || has_waw(x)) break;
  }
  return DateMention::Spend;
}

// At each free token the forms are tried in a fixed order: dates in digits, relative days, "ago"
// phrases, weekdays, then days with or without a month. The first that fits claims its tokens, and
// i moves past them.
void find_dates(Sentence& s, CivilDate today) {
  auto& t = s.t;
  const size_t n = t.size();
  auto add = [&](size_t b, size_t e, CivilDate d, DateMention::Role r) {
    s.dates.push_back({b, e, d, r});
    for (size_t k = b; k < e; ++k) s.used[k] = 1;
  };
  for (size_t i = 0; i < n; ++i) {
    if (s.used[i]) continue;
    // explicit dates in digits
    if (t[i].kind == Token::Date) {
      auto r = role_before(s, i);
      int y = std::stoi(t[i].code.substr(0, 4)), m = std::stoi(t[i].code.substr(5, 2)),
          d = std::stoi(t[i].code.substr(8, 2));
      // A year of 0 in the token means none was given. The day is then checked against 2024, a
      // leap year, so February 29 passes, and month_day clips it to the year it settles on.
      if (d > month_days(y == 0 ? 2024 : y, m)) continue;
      add(i, i + 1, month_day(today, m, d, y, r != DateMention::Spend), r);
      continue;
    }
    // relative days
    bool hit = false;
    for (const auto& p : lexicon::relative_days()) {
      size_t len = match_at(t, i, p.words, &s.used);
      if (len) {
        // The value counts days back from today, so 1 is the day before.
        add(i, i + len, add_days(today, -p.value), DateMention::Spend);
        i += len - 1;
        hit = true;
        break;
      }
    }
    if (hit) continue;
    for (const auto& p : lexicon::ago_phrases()) {
      size_t len = match_at(t, i, p.words, &s.used);
      if (len) {
        double num = 0;
        for (size_t k = i; k < i + len; ++k) {
          if (t[k].kind == Token::Number) num = t[k].value;
        }
        // p.value is the length of one unit in days: 3 with a unit of 7 goes back 21 days. The cap
        // keeps a very large spoken number from overflowing the int product.
        num = std::min(num, 366.0);
        add(i, i + len, add_days(today, -static_cast<int>(num) * p.value), DateMention::Spend);
        i += len - 1;
        hit = true;
        break;
      }
    }
    if (hit) continue;
    // weekdays
    if (is_word(t[i])) {
      auto wit = lexicon::weekdays().find(strip_waw(t[i].key));
      if (wit == lexicon::weekdays().end()) wit = lexicon::weekdays().find(t[i].key);
      if (wit != lexicon::weekdays().end()) {
        int wd = wit->second;
        size_t b = i, e = i + 1;
        bool strict_past = false, future = false;
        // A marker beside the weekday, on either side, joins the range, so it is claimed too and
        // does not turn up in a description.
        if (i > 0 && is_word(t[i - 1]) && in(lexicon::past_markers(), t[i - 1].key)) {
          strict_past = true;
          b = i - 1;
        }
        if (i + 1 < n && is_word(t[i + 1]) && in(lexicon::past_markers(), t[i + 1].key)) {
          strict_past = true;
          e = i + 2;
        }
        if (i + 1 < n && is_word(t[i + 1]) && in(lexicon::future_markers(), t[i + 1].key)) {
          future = true;
          e = i + 2;
        }
        if (i > 0 && is_word(t[i - 1]) &&
            (t[i - 1].key == "next" || t[i - 1].key == "this" || t[i - 1].key == "on" ||
             t[i - 1].key == "el" || t[i - 1].key == "le")) {
          b = i - 1;
        }
        auto r = role_before(s, b);
        // role_before looks only to the left of b, so a marker after the weekday and a "next"
        // taken into the range are handled here. A due role found earlier is kept in both cases.
        if (future && r == DateMention::Spend) r = DateMention::Future;
        if (i > 0 && t[i - 1].key == "next") r = r == DateMention::Due ? r : DateMention::Future;
        int tw = weekday_of(today);
        CivilDate d;
        if (r == DateMention::Spend) {
          // With today a Wednesday (3) and Friday (5) named, (3 - 5 + 7) % 7 goes back 5 days. The
          // same weekday gives 0 and means today, unless a past marker was said; then it is a week
          // ago.
          int delta = (tw - wd + 7) % 7;
          if (strict_past && delta == 0) delta = 7;
          d = add_days(today, -delta);
        } else {
          // The same count forwards: from Wednesday (3) to Friday (5) is 2 days. Naming today's
          // weekday means a week from now.
          int delta = (wd - tw + 7) % 7;
          if (delta == 0) delta = 7;
          d = add_days(today, delta);
        }
        add(b, e, d, r);
        continue;
      }
    }
    // DAY [of|de] MONTH [YEAR]  /  MONTH DAY [YEAR]
    auto month_at = [&](size_t k) -> int {
      // Returns 0 past the end as well as for a word that is no month, so callers may pass an
      // index beyond the last token.
      if (k >= n || !is_word(t[k])) return 0;
      auto it = lexicon::months().find(t[k].key);
      return it == lexicon::months().end() ? 0 : it->second;
    };
    auto year_at = [&](size_t k) -> int {
      // Asking for four digits between 1900 and 2100 keeps an amount said after the date from
      // being read as a year, as in "3 may 12 euros".
      if (k < n && t[k].kind == Token::Number && t[k].digits == 4 && t[k].value >= 1900 &&
          t[k].value <= 2100)
        return static_cast<int>(t[k].value);
      return 0;
    };
    {
      size_t b = i;
      size_t k = i;
      // Skips an article, and a second word as in "on the 3rd" or "el dia 3". k then points at the
      // day while i stays at the start of the phrase.
      if (is_word(t[k]) &&
          (t[k].key == "the" || t[k].key == "le" || t[k].key == "el" || t[k].key == "on")) {
        ++k;
        if (k < n && is_word(t[k]) && (t[k].key == "the" || t[k].key == "dia")) ++k;
      }
      int day = k < n ? token_day(t[k], true) : 0;
      if (day) {
        size_t m_at = k + 1;
        if (m_at < n && is_word(t[m_at]) && (t[m_at].key == "of" || t[m_at].key == "de")) ++m_at;
        int mo = month_at(m_at);
        if (mo && !s.used[k]) {
          int y = year_at(m_at + 1);
          auto r = role_before(s, b);
          size_t e = m_at + 1 + (y ? 1 : 0);
          // Without a year the day is checked against 2024, so February 29 is allowed. A day the
          // month does not have falls through to the forms below.
          if (day <= month_days(y ? y : 2024, mo)) {
            add(b, e, month_day(today, mo, day, y, r != DateMention::Spend), r);
            i = e - 1;
            continue;
          }
        }
        // "the 3rd", "le 3", "el 3", "on the third": day of a month
        bool article = k > i;
        bool ordinal = t[k].key == "#ord" || lexicon::ordinal_words().count(t[k].key);
        bool next_is_money = k + 1 < n && t[k + 1].kind == Token::Currency;
        // A currency right after the number makes it an amount, as in "the 3 euros". After "on" a
        // plain number is not enough either: "on the 3rd" is a date, but "on 3" is not.
        if (article && !next_is_money && (ordinal || t[k].kind == Token::Number) && !s.used[k] &&
            !(t[k].kind == Token::Number && t[i].key == "on")) {
          auto r = role_before(s, b);
          CivilDate d = r == DateMention::Spend ? past_day_of_month(today, day)
                                                : future_day_of_month(today, day);
          add(b, k + 1, d, r);
          i = k;
          continue;
        }
        // A number with an ordinal ending is a date even without an article. An ordinal word such
        // as "second" is not, because it often points at something else.
        if (t[k].key == "#ord" && !s.used[k]) {
          auto r = role_before(s, b);
          CivilDate d = r == DateMention::Spend ? past_day_of_month(today, day)
                                                : future_day_of_month(today, day);
          add(k, k + 1, d, r);
          i = k;
          continue;
        }
      }
      int mo = month_at(i);
      if (mo && i + 1 < n) {
        int d2 = token_day(t[i + 1], true);
        // "May" is also an English verb: require a day right after it
        if (d2 && d2 <= month_days(2024, mo)) {
          int y = year_at(i + 2);
          auto r = role_before(s, i);
          add(i, i + 2 + (y ? 1 : 0), month_day(today, mo, d2, y, r != DateMention::Spend), r);
          i += 1 + (y ? 1 : 0);
          continue;
        }
      }
    }
  }
}

// Recurrence, debts, wallets ------------------------------------------------------

void find_recurrences(Sentence& s) {
  // The first phrase that fits at a token wins, in the order of the lexicon, and claims its
  // tokens.
  for (size_t i = 0; i < s.t.size(); ++i) {
    if (s.used[i]) continue;
    for (const auto& p : lexicon::recurrence_phrases()) {
      size_t len = match_at(s.t, i, p.words, &s.used);
      if (!len) continue;
      int f = p.value;
      for (size_t k = i; k < i + len; ++k) {
        if (s.t[k].kind == Token::Number) {
          // A number inside the phrase overrides the phrase's own value: 12 gives 4, 3 gives 3,
          // and any other number gives 2.
          f = s.t[k].value == 12 ? 4 : s.t[k].value == 3 ? 3 : 2;
        }
      }
      s.recurs.push_back({i, i + len, f});
      for (size_t k = i; k < i + len; ++k) s.used[k] = 1;
      i += len - 1;
      break;
    }
  }
}

// Whether a token could be a name. It works by exclusion: function words, amount words, known
// concepts and one-word debt phrases are out, and other unclaimed words pass, with or without a
// capital.
bool person_like(const Sentence& s, size_t k) {
  const Token& x = s.t[k];
  if (!is_word(x) || s.used[k]) return false;
  if (is_function_word(x.key, s.lang)) return false;
  if (in(lexicon::amount_cues(), x.key) || in(lexicon::cents_words(), x.key)) return false;
  if (lexicon::concepts().count(x.key)) return false;
  for (const auto& p : lexicon::debt_phrases()) {
    if (p.words.size() == 1 && p.words[0] == x.key) return false;
  }
  return true;
}

void find_debts(Sentence& s) {
  const size_t n = s.t.size();
  // longer phrasings first: "lent me" before "lent"
  static const std::vector<lexicon::Phrase> phrases = [] {
    auto v = lexicon::debt_phrases();
    std::stable_sort(v.begin(), v.end(),
                     [](const auto& a, const auto& b) { return a.words.size() > b.words.size(); });
    return v;
  }();
  for (size_t i = 0; i < n; ++i) {
    if (s.used[i]) continue;
    for (const auto& p : phrases) {
      size_t len = match_at(s.t, i, p.words, &s.used);
      if (!len) continue;
      DebtMention d{i, i + len, p.value};
      // Looks for the person in the seven tokens after the phrase, passing over numbers,
      // currencies, function words and amount cues. In "lent 20 euros to Thomas" it skips three
      // tokens and takes "Thomas". A strong break ends the search.
      auto take_after = [&]() {
        for (size_t k = i + len; k < n && k < i + len + 7; ++k) {
          if (clause_break(s.t[k]) && s.t[k].strong) break;
          if (person_like(s, k)) {
            size_t e = k + 1;
            // Further words join the name only if they start with a capital, so the ordinary word
            // after a lower-case name is not swallowed.
            while (e < n && is_word(s.t[e]) && text::starts_upper(s.t[e].text) && person_like(s, e))
              ++e;
            d.person_b = k;
            d.person_e = e;
            return true;
          }
          if (is_word(s.t[k]) && !is_function_word(s.t[k].key, s.lang) &&
              !in(lexicon::amount_cues(), s.t[k].key))
            break;  // some other content word: no person here
        }
        return false;
      };
      // Looks for the person directly before the phrase, passing over "me" and "m'", as in "Thomas
      // me debe". Nothing else may stand between them.
      auto take_before = [&]() {
        size_t k = i;
        while (k > 0 && is_word(s.t[k - 1]) && (s.t[k - 1].key == "me" || s.t[k - 1].key == "m'"))
          --k;
        if (k > 0 && person_like(s, k - 1)) {
          size_t b = k - 1;
          while (b > 0 && is_word(s.t[b - 1]) && text::starts_upper(s.t[b - 1].text) &&
                 person_like(s, b - 1))
            --b;
          d.person_b = b;
          d.person_e = k;
          return true;
        }
        return false;
      };
      // For the values 3 and 4 the person is expected before the phrase, with the words after it
      // as a fallback. For other values only the words after it are searched.
      if (p.value == 3 || p.value == 4) {
        if (!take_before()) take_after();
      } else {
        take_after();
      }
      s.debts.push_back(d);
      for (size_t k = d.b; k < d.e; ++k) s.used[k] = 1;
      // The name is claimed as well, so description_runs does not repeat it.
      for (size_t k = d.person_b; k < d.person_e; ++k) s.used[k] = 1;
      i += len - 1;
      break;
    }
  }
}

void find_wallets(Sentence& s, const InterpretContext& ctx) {
  struct Form {
    std::vector<std::string> words;
    size_t wallet;
  };
  std::vector<Form> forms;
  for (size_t w = 0; w < ctx.wallets.size(); ++w) {
    auto toks = text::tokenize(ctx.wallets[w].name, {});
    // Two forms per wallet: f is the full name and g the name without the words in wallet_words. g
    // is dropped when it is empty or the same as f, so a wallet whose name holds nothing but such
    // words needs its full name.
    Form f{{}, w}, g{{}, w};
    for (auto& t : toks) {
      if (t.kind == Token::Break) continue;
      f.words.push_back(t.key);
      if (!in(lexicon::wallet_words(), t.key)) g.words.push_back(t.key);
    }
    if (!f.words.empty()) forms.push_back(f);
    if (!g.words.empty() && g.words.size() != f.words.size()) forms.push_back(g);
  }
  // Full names are tried before shortened ones, so the more exact match gets the tokens. Among
  // forms of equal length the earlier wallet wins.
  std::stable_sort(forms.begin(), forms.end(),
                   [](const Form& a, const Form& b) { return a.words.size() > b.words.size(); });
  const size_t n = s.t.size();
  for (size_t i = 0; i < n; ++i) {
    if (s.used[i]) continue;
    for (const auto& f : forms) {
      size_t len = match_at(s.t, i, f.words, &s.used);
      if (!len) continue;
      size_t b = i, e = i + len;
      // "from my", "with my", "de mon", "con mi", "من", and a following "wallet"/"card"
      while (b > 0 && is_word(s.t[b - 1]) && !s.used[b - 1] &&
             (in(lexicon::determiners(), s.t[b - 1].key) || s.t[b - 1].key == "from" ||
              s.t[b - 1].key == "with" || s.t[b - 1].key == "on" || s.t[b - 1].key == "using" ||
              s.t[b - 1].key == "de" || s.t[b - 1].key == "avec" || s.t[b - 1].key == "sur" ||
              s.t[b - 1].key == "con" || s.t[b - 1].key == "par" || s.t[b - 1].key == "من" ||
              s.t[b - 1].key == "ب" || s.t[b - 1].key == "in") &&
             b > i - 3)
        --b;
      while (e < n && is_word(s.t[e]) && in(lexicon::wallet_words(), s.t[e].key)) ++e;
      s.wallets.push_back({b, e, f.wallet});
      // Claiming the small words around the name along with it keeps them out of the item's
      // description.
      for (size_t k = b; k < e; ++k) s.used[k] = 1;
      i = e - 1;
      break;
    }
  }
}

// Amounts --------------------------------------------------------------

bool content_word(const Sentence& s, size_t k) {
  // False past the end, so callers can ask about the next token without a bounds check.
  if (k >= s.t.size()) return false;
  const Token& x = s.t[k];
  if (!is_word(x) || s.used[k]) return false;
  if (is_function_word(x.key, s.lang)) return false;
  if (in(lexicon::amount_cues(), x.key) || in(lexicon::cents_words(), x.key)) return false;
  return true;
}

// Whether nothing that could be counted comes next: the end, a break, or a token that is not a
// free content word.
bool ends_clause(const Sentence& s, size_t k) {
  return k >= s.t.size() || clause_break(s.t[k]) || !content_word(s, k);
}

// Works in two rounds: first numbers tied to a currency, then bare numbers that their surroundings
// mark as money. taken records what the rounds have consumed; used is set only at the end, once
// the amounts are final.
void find_amounts(Sentence& s) {
  auto& t = s.t;
  const size_t n = t.size();
  std::vector<char> taken(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (t[i].kind != Token::Number || s.used[i] || taken[i]) continue;
    Amount a{i, i + 1, i, t[i].value, "", false};
    if (i + 1 < n && t[i + 1].kind == Token::Currency) {
      a.linked = true;
      a.code = t[i + 1].code;
      a.e = i + 2;
      // cents: "69 euros 99", "43 euros con 20", "12 dollars and 50 cents"
      size_t j = a.e;
      bool connector = false;
      if (j < n && is_word(t[j]) &&
          (t[j].key == "con" || in(lexicon::number_connectors(), t[j].key))) {
        connector = true;
        ++j;
      }
      if (j < n && t[j].kind == Token::Number && t[j].integer && t[j].value < 100 && !s.used[j]) {
        bool cents_word =
            j + 1 < n && is_word(t[j + 1]) && in(lexicon::cents_words(), t[j + 1].key);
        bool next_money = j + 1 < n && t[j + 1].kind == Token::Currency;
        // Without a word for cents, the small number must have no currency of its own and must not
        // count something. After a connector other than "con" it must also stand at the end or
        // before a break. So "69 euros 99" is 69.99, while "20 euros and 15 on lunch" keeps two
        // amounts.
        bool ok = cents_word ||
                  (!next_money && ends_clause(s, j + 1) &&
                   (!connector || t[j - 1].key == "con" || j + 1 >= n || clause_break(t[j + 1])));
        if (ok) {
          a.value += t[j].value / 100.0;
          a.e = j + 1 + (cents_word ? 1 : 0);
        }
      }
    } else if (i + 3 < n && is_word(t[i + 1]) && t[i + 1].key == "con" &&
               t[i + 2].kind == Token::Number && t[i + 2].integer && t[i + 2].value < 100 &&
               t[i + 3].kind == Token::Currency) {
      // "cuarenta y tres con veinte euros"
      a.linked = true;
      a.code = t[i + 3].code;
      a.value += t[i + 2].value / 100.0;
      a.e = i + 4;
    } else if (i > 0 && t[i - 1].kind == Token::Currency && !taken[i - 1]) {
      // The currency stands before the number, as in "$12". The taken test above stops the
      // currency of one amount from being used again for the number after it.
      a.linked = true;
      a.code = t[i - 1].code;
      a.b = i - 1;
    }
    if (a.linked) {
      // The tokens are taken even when the amount is dropped below, so the 0 of "0 euros" is not
      // looked at again as a bare number.
      for (size_t k = a.b; k < a.e; ++k) taken[k] = 1;
      if (a.value > 0 && std::isfinite(a.value)) s.amounts.push_back(a);  // "0 euros" is no expense
    }
  }
  // numbers without a currency: after a linked amount ("20 dollars on gas and 15 on lunch"), or
  // after a paying word ("paid 12"), or else the last free number; quantities ("two tickets") stay
  // out
  auto quantity = [&](size_t i) {
    size_t k = i + 1;
    if (k < n && content_word(s, k)) return true;
    if (k < n && is_word(t[k]) &&
        (t[k].key == "for" || t[k].key == "pour" || t[k].key == "por" || t[k].key == "para" ||
         in(lexicon::determiners(), t[k].key) || t[k].key == "x"))
      return true;
    return false;
  };
  // Looks back at most three tokens for a paying word and passes only over function words, so a
  // content word or a break in between cuts the link.
  auto cue_before = [&](size_t i) {
    for (size_t k = 1; k <= 3 && k <= i; ++k) {
      const Token& x = t[i - k];
      if (x.kind != Token::Word) return false;
      if (in(lexicon::amount_cues(), x.key) || in(lexicon::amount_cues(), strip_waw(x.key)))
        return true;
      if (!is_function_word(x.key, s.lang)) return false;
    }
    return false;
  };
  std::vector<Amount> extra;
  const bool had_linked = !s.amounts.empty();
  for (size_t i = 0; i < n; ++i) {
    if (t[i].kind != Token::Number || s.used[i] || taken[i] || t[i].value <= 0) continue;
    // With no currency in the sentence, a paying word outweighs the signs of a quantity: the 12 in
    // "paid 12 for lunch" has "for" after it and still counts as an amount.
    if (quantity(i) && (had_linked || !cue_before(i))) continue;
    bool sep_before =
        i > 0 && ((is_word(t[i - 1]) && in(lexicon::item_separators(), t[i - 1].key)) ||
                  clause_break(t[i - 1]));
    // Beside a linked amount, a separator in front is enough. On its own, a bare number needs a
    // paying word.
    if ((had_linked && (sep_before || cue_before(i))) || (!had_linked && cue_before(i))) {
      extra.push_back({i, i + 1, i, t[i].value, "", false});
      taken[i] = 1;
    }
  }
  if (!had_linked && extra.empty()) {
    // At most one number is taken this way. Decrementing inside the condition lets the unsigned
    // index stop at 0 without wrapping.
    for (size_t i = n; i-- > 0;) {
      if (t[i].kind == Token::Number && !s.used[i] && t[i].value > 0 && !quantity(i)) {
        extra.push_back({i, i + 1, i, t[i].value, "", false});
        break;
      }
    }
  }
  for (auto& a : extra) s.amounts.push_back(a);
  // The order of the sentence matters from here on: the currency is handed from left to right,
  // items_of cuts between neighbours, and apply_correction pairs amounts with items in this order.
  std::sort(s.amounts.begin(), s.amounts.end(),
            [](const Amount& a, const Amount& b) { return a.b < b.b; });
  // a bare number inherits the currency said before it in the same sentence
  std::string last;
  // In "20 dollars on gas and 15 on lunch" the 15 becomes dollars. A bare number before the first
  // currency keeps an empty code.
  for (auto& a : s.amounts) {
    if (a.linked && !a.code.empty()) last = a.code;
    if (!a.linked && a.code.empty()) a.code = last;
  }
  for (auto& a : s.amounts) {
    for (size_t k = a.b; k < a.e; ++k) s.used[k] = 1;
  }
}

// Items --------------------------------------------------------------

Lang lang_of(const Sentence& s, const InterpretContext& ctx) {
  // Guesses from the words themselves. The language of the context is used only when that gives no
  // answer, and only its beginning counts, so "fr-CA" is French. With neither, the result is Any.
  std::vector<std::string> words;
  bool arabic = false;
  for (const auto& t : s.t) {
    if (is_word(t)) {
      words.push_back(t.lower);
      arabic |= text::has_arabic(t.key);
    }
  }
  Lang l = lexicon::guess_language(words, arabic);
  if (l == Lang::Any) {
    if (ctx.language.rfind("fr", 0) == 0) return Lang::Fr;
    if (ctx.language.rfind("es", 0) == 0) return Lang::Es;
    if (ctx.language.rfind("ar", 0) == 0) return Lang::Ar;
    if (ctx.language.rfind("en", 0) == 0) return Lang::En;
  }
  return l;
}

// A rough stem for comparing words: "tickets" becomes "ticket". In Arabic the article ال and the
// ending ات are cut, each only if more than four bytes, at least three letters, remain.
std::string stem(const std::string& key) {
  std::string k = strip_waw(key);
  static const std::string al = "\xD8\xA7\xD9\x84";  // ال
  static const std::string at = "\xD8\xA7\xD8\xAA";  // ات
  if (text::has_arabic(k)) {
    if (k.size() > al.size() + 4 && k.compare(0, al.size(), al) == 0) k = k.substr(al.size());
    if (k.size() > at.size() + 4 && k.compare(k.size() - at.size(), at.size(), at) == 0)
      k.resize(k.size() - at.size());
    return k;
  }
  if (k.size() > 3 && k.back() == 's') k.pop_back();
  return k;
}

// Equal stems match from two bytes on. Otherwise the common beginning must be at least five bytes
// long and may miss at most the last two of the shorter stem: "restaurant" and "restauration"
// share eight of ten and match.
bool stems_match(const std::string& a, const std::string& b) {
  if (a == b) return a.size() >= 2;
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  size_t shorter = std::min(a.size(), b.size());
  return p >= 5 && p + 2 >= shorter && shorter >= 5;
}

// The topic of a word, or an empty text. The word is looked up directly, then without و, then by
// its stem; after that it is tried as an activity noun, whose label may have a topic, and last as
// a merchant.
std::string concept_of(const std::string& key) {
  const auto& c = lexicon::concepts();
  for (const std::string& k : {key, strip_waw(key), stem(key)}) {
    auto it = c.find(k);
    if (it != c.end()) return it->second;
  }
  const auto& a = lexicon::activity_nouns();
  auto it = a.find(key);
  if (it != a.end()) {
    auto it2 = c.find(text::fold(it->second));
    if (it2 != c.end()) return it2->second;
  }
  const auto& m = lexicon::merchants();
  auto im = m.find(key);
  if (im != m.end()) return im->second.topic;
  return {};
}

// The words of one category, prepared for matching. Names and descriptions stay apart because
// pick_category gives names more weight.
struct CategoryWords {
  std::vector<std::string> name_stems, desc_stems;
  std::set<std::string> name_concepts, desc_concepts;
};

// The result has one entry per category in the order of ctx.categories. pick_category relies on
// that to turn its best index into an id.
std::vector<CategoryWords> category_words(const InterpretContext& ctx) {
  std::vector<CategoryWords> out;
  for (const auto& c : ctx.categories) {
    CategoryWords w;
    auto take = [&](const std::string& textv, std::vector<std::string>& stems,
                    std::set<std::string>& concepts) {
      for (const auto& t : text::tokenize(textv, {})) {
        if (!is_word(t) || is_function_word(t.key, Lang::Any)) continue;
        stems.push_back(stem(t.key));
        auto cc = concept_of(t.key);
        if (!cc.empty()) concepts.insert(cc);
      }
    };
    for (const auto& n : c.names) take(n, w.name_stems, w.name_concepts);
    take(c.description, w.desc_stems, w.desc_concepts);
    out.push_back(std::move(w));
  }
  return out;
}

std::string pick_category(const std::vector<std::string>& words,
                          const std::vector<std::string>& extra_concepts,
                          const InterpretContext& ctx, const std::vector<CategoryWords>& cw) {
  // Each word scores once per category, by its strongest match: 3 for a stem in the name, 2 for
  // one in the description, 1.5 for a topic shared with the name, 1 for one shared with the
  // description. Two words that hit a name and a description by stem make 5.
  double best = 0;
  size_t best_i = 0;
  for (size_t c = 0; c < cw.size(); ++c) {
    double score = 0;
    for (const auto& w : words) {
      std::string st = stem(w);
      bool hit = false;
      for (const auto& ns : cw[c].name_stems) {
        if (stems_match(st, ns)) {
          score += 3;
          hit = true;
          break;
        }
      }
      if (hit) continue;
      for (const auto& ds : cw[c].desc_stems) {
        if (stems_match(st, ds)) {
          score += 2;
          hit = true;
          break;
        }
      }
      if (hit) continue;
      auto cc = concept_of(w);
      if (cc.empty()) continue;
      if (cw[c].name_concepts.count(cc)) {
        score += 1.5;
      } else if (cw[c].desc_concepts.count(cc)) {
        score += 1;
      }
    }
    // Topics from idioms and known merchants count like the topics of words, even if no word of
    // the sentence carries them.
    for (const auto& cc : extra_concepts) {
      if (cw[c].name_concepts.count(cc)) {
        score += 1.5;
      } else if (cw[c].desc_concepts.count(cc)) {
        score += 1;
      }
    }
    // Only a higher score replaces the best one, so on a tie the earlier category stays. If
    // nothing scores, the result is an empty id.
    if (score > best) {
      best = score;
      best_i = c;
    }
  }
  return best > 0 ? ctx.categories[best_i].id : std::string();
}

const char* merchant_preposition(Lang l) {
  switch (l) {
    case Lang::Fr:
      return "chez";
    case Lang::Es:
      return "en";
    case Lang::Ar:
      return "\xD9\x85\xD9\x86";  // من
    default:
      return "at";
  }
}

// English is the default here and in the other label functions, so a sentence of unknown language
// gets English labels.
std::string label_for(const lexicon::Idiom& i, Lang l) {
  switch (l) {
    case Lang::Fr:
      return i.label_fr;
    case Lang::Es:
      return i.label_es;
    case Lang::Ar:
      return i.label_ar;
    default:
      return i.label_en;
  }
}

std::string ride_label(Lang l) {
  switch (l) {
    case Lang::Fr:
      return "Trajet";
    case Lang::Es:
      return "Trayecto";
    case Lang::Ar:
      return "\xD9\x85\xD8\xB4\xD9\x88\xD8\xA7\xD8\xB1";  // مشوار
    default:
      return "Ride";
  }
}

// With a person the base ends in a space, so the name can simply be appended, as in "Debt with
// Thomas".
std::string debt_label(Lang l, const std::string& person) {
  std::string base;
  switch (l) {
    case Lang::Fr:
      base = person.empty() ? "Dette" : "Dette avec ";
      break;
    case Lang::Es:
      base = person.empty() ? "Deuda" : "Deuda con ";
      break;
    case Lang::Ar:
      base = person.empty() ? "\xD8\xAF\xD9\x8A\xD9\x86"
                            : "\xD8\xAF\xD9\x8A\xD9\x86 \xD9\x85\xD8\xB9 ";
      break;
    default:
      base = person.empty() ? "Debt" : "Debt with ";
      break;
  }
  return base + person;
}

std::string expense_label(Lang l) {
  switch (l) {
    case Lang::Fr:
      return "Dépense";
    case Lang::Es:
      return "Gasto";
    case Lang::Ar:
      return "\xD9\x85\xD8\xB5\xD8\xB1\xD9\x88\xD9\x81";  // مصروف
    default:
      return "Expense";
  }
}

// Builds the description runs of a segment: content words joined by links ("lunch with Thomas").
std::vector<std::vector<size_t>> description_runs(const Sentence& s, size_t sb, size_t se) {
  // run holds the indexes of the current run, and pending the links heard since its last content
  // word. The links join only when another content word follows, so "lunch with" at the end of a
  // segment gives just "lunch".
  std::vector<std::vector<size_t>> runs;
  std::vector<size_t> run, pending;
  auto end_run = [&] {
    if (!run.empty()) runs.push_back(run);
    run.clear();
    pending.clear();
  };
  for (size_t k = sb; k < se; ++k) {
    const Token& x = s.t[k];
    // A claimed token ends the run, so words on either side of a date, a person or an amount are
    // not joined into one description.
    if (s.used[k] || x.kind == Token::Currency || x.kind == Token::Break || x.kind == Token::Date) {
      end_run();
      continue;
    }
    if (x.kind == Token::Number) {
      if (run.empty() || !pending.empty())
        continue;  // a quantity: "two tickets", "et un croissant"
      end_run();
      continue;
    }
    const std::string& key = x.key;
    std::string bare = strip_waw(key);
    bool waw = bare != key;
    if (lexicon::activity_nouns().count(bare)) {
      if (waw && !run.empty()) pending.push_back(k);
      run.insert(run.end(), pending.begin(), pending.end());
      pending.clear();
      run.push_back(k);
      continue;
    }
    bool is_det = in(lexicon::determiners(), bare) || (s.lang == Lang::En && bare == "a");
    bool is_link = in(lexicon::run_links(), bare);
    bool is_breaker = in(lexicon::run_breakers(), bare) && !is_det;
    bool stop = in(lexicon::stopwords(), bare) || in(lexicon::amount_cues(), bare) ||
                in(lexicon::cents_words(), bare) || in(lexicon::wallet_words(), bare);
    if (is_link && !waw) {
      // A link before any content word is dropped, so no description starts with one.
      if (!run.empty()) pending.push_back(k);
      continue;
    }
    if (is_det) {
      // Between a link and the next content word an article is left out: "lunch with the team"
      // gives "lunch with team". Directly after a content word it ends the run.
      if (run.empty() || !pending.empty()) continue;
      end_run();
      continue;
    }
    if (is_breaker || stop || waw) {
      if (waw && !stop && !is_breaker && !run.empty()) {
        // "مسمنات وقهوة": the glued "and" links two content words
        run.insert(run.end(), pending.begin(), pending.end());
        pending.clear();
        run.push_back(k);
        continue;
      }
      end_run();
      // The glued و belongs to a content word that had no run to join, so that word opens a new
      // one.
      if (waw && !stop && !is_breaker) run.push_back(k);
      continue;
    }
    run.insert(run.end(), pending.begin(), pending.end());
    pending.clear();
    run.push_back(k);
  }
  end_run();
  return runs;
}

std::string render_run(const Sentence& s, const std::vector<size_t>& run) {
  std::string out;
  for (size_t idx = 0; idx < run.size(); ++idx) {
    const Token& x = s.t[run[idx]];
    std::string w = x.text;
    // An activity noun is written as its label from the lexicon; other words keep the spelling of
    // the source.
    auto it = lexicon::activity_nouns().find(strip_waw(x.key));
    if (it != lexicon::activity_nouns().end()) w = it->second;
    // No space goes after an apostrophe, straight or typographic, so "l'" and "essence" become
    // "l'essence". The typographic one takes three bytes in UTF-8.
    if (!out.empty() && out.back() != '\'' &&
        !(out.size() >= 3 && out.compare(out.size() - 3, 3, "\xE2\x80\x99") == 0))
      out += ' ';
    out += w;
  }
  return text::capitalize_first(out);
}

// The part [b, e) of the sentence that describes one amount. amount points into s.amounts, which
// must not change while segments exist.
struct Segment {
  size_t b, e;
  const Amount* amount;
};

DetectedItem build_item(const Sentence& s, const Segment& seg, const InterpretContext& ctx,
                        const std::vector<CategoryWords>& cw, bool single) {
  DetectedItem it;
  // Rounds to whole hundredths, which also clears the tiny errors left by adding cents as a
  // fraction.
  it.amount = std::round(seg.amount->value * 100) / 100;
  it.currency = seg.amount->code;
  auto inside = [&](size_t b, size_t e) { return b >= seg.b && e <= seg.e; };
  // date: this segment's, else the sentence's, else today
  const DateMention* spend = nullptr;
  const DateMention* due = nullptr;
  for (const auto& d : s.dates) {
    if (!inside(d.b, d.e)) continue;
    if (d.role == DateMention::Spend && !spend) spend = &d;
    if (d.role == DateMention::Due && !due) due = &d;
  }
  // A date said once serves the whole sentence: in "yesterday 20 euros on gas and 5 on coffee"
  // both items get yesterday. A due date is not shared this way and must lie in the item's own
  // segment.
  if (!spend) {
    for (const auto& d : s.dates) {
      if (d.role == DateMention::Spend) {
        spend = &d;
        break;
      }
    }
  }
  it.date = spend ? spend->date.iso() : ctx.today.iso();
  for (const auto& r : s.recurs) {
    if (inside(r.b, r.e) || (single && !s.recurs.empty())) {
      it.is_recurring = true;
      it.frequency = lexicon::frequency_name(r.freq);
      break;
    }
  }
  const DebtMention* debt = nullptr;
  for (const auto& d : s.debts) {
    if (inside(d.b, d.e) || single) {
      debt = &d;
      break;
    }
  }
  for (const auto& w : s.wallets) {
    if (inside(w.b, w.e)) {
      it.wallet = ctx.wallets[w.wallet].name;
      break;
    }
  }
  // Without a wallet in its own segment, an item takes the first one named anywhere in the
  // sentence.
  if (it.wallet.empty() && !s.wallets.empty())
    it.wallet = ctx.wallets[s.wallets.front().wallet].name;

  // merchant: a known name, a dictionary word, or a capitalised name after "at"/"chez"/"en"/"من"
  std::string merchant_key;
  bool service = false;
  std::vector<std::string> extra_concepts;
  for (size_t k = seg.b; k < seg.e && it.merchant.empty(); ++k) {
    if (!is_word(s.t[k])) continue;
    auto m = lexicon::merchants().find(strip_waw(s.t[k].key));
    if (m != lexicon::merchants().end()) {
      // An Arabic mention keeps the word as it was said, without a glued و; otherwise the spelling
      // of the lexicon is used.
      it.merchant = text::has_arabic(s.t[k].text) ? strip_waw(s.t[k].text) : m->second.name;
      merchant_key = s.t[k].key;
      service = m->second.service;
      extra_concepts.push_back(m->second.topic);
      break;
    }
    for (const auto& d : ctx.dictionary) {
      // Each dictionary entry is folded and compared with a single token, and the entry's own
      // spelling becomes the merchant.
      if (!d.empty() && text::fold(d) == s.t[k].key && !is_function_word(s.t[k].key, s.lang)) {
        it.merchant = d;
        merchant_key = s.t[k].key;
        break;
      }
    }
  }
  if (it.merchant.empty()) {
    for (size_t k = seg.b; k + 1 < seg.e; ++k) {
      const auto& x = s.t[k];
      if (!is_word(x) || !(x.key == "at" || x.key == "chez" || x.key == "en" || x.key == "من"))
        continue;
      const auto& y = s.t[k + 1];
      // The capital letter tells a name from an ordinary word: the lower-case "casa" in "en casa"
      // gives no merchant.
      if (is_word(y) && !s.used[k + 1] && text::starts_upper(y.text) && content_word(s, k + 1)) {
        it.merchant = y.text;
        merchant_key = y.key;
        break;
      }
    }
  }
  // category words: the segment's content words
  std::vector<std::string> words;
  // Words already claimed by a date, debt or wallet still count here, unlike in the description.
  for (size_t k = seg.b; k < seg.e; ++k) {
    if (is_word(s.t[k]) && !is_function_word(s.t[k].key, s.lang)) words.push_back(s.t[k].key);
  }
  // idioms give a label and a topic
  std::string idiom_label;
  for (size_t k = seg.b; k < seg.e && idiom_label.empty(); ++k) {
    for (const auto& idm : lexicon::idioms()) {
      // Idioms are matched regardless of claimed tokens, but the whole phrase must lie inside the
      // segment.
      if (match_at(s.t, k, idm.words) && k + idm.words.size() <= seg.e) {
        idiom_label = label_for(idm, s.lang);
        extra_concepts.push_back(idm.topic);
        break;
      }
    }
  }
  it.category = pick_category(words, extra_concepts, ctx, cw);

  // A debt overrides a repetition, so an item is never built as both. The person takes the
  // merchant's place, replacing a name found above, and only a debt gets a due date.
  if (debt) {
    it.is_debt = true;
    it.is_recurring = false;
    it.frequency.clear();
    if (debt->person_e > debt->person_b) {
      std::string p;
      for (size_t k = debt->person_b; k < debt->person_e; ++k) {
        if (!p.empty()) p += ' ';
        p += text::capitalize_first(strip_waw(s.t[k].text));
      }
      it.merchant = p;
    }
    if (due) it.due_date = due->date.iso();
  }

  // description
  auto runs = description_runs(s, seg.b, seg.e);
  // Whether a run says nothing but the merchant's name. Such a run is skipped as a description,
  // since it would only repeat the merchant. Without a merchant the answer is false.
  auto merchant_only = [&](const std::vector<size_t>& r) {
    for (size_t k : r) {
      if (s.t[k].key != merchant_key && strip_waw(s.t[k].key) != strip_waw(merchant_key))
        return false;
    }
    return !merchant_key.empty();
  };
  std::string desc;
  bool has_merchant_run = false;
  for (const auto& r : runs) has_merchant_run |= merchant_only(r);
  // An idiom's label comes first, then a ride label for a service merchant named on its own, then
  // the first run that says more than the merchant.
  if (!idiom_label.empty()) {
    desc = idiom_label;
  } else if (service && has_merchant_run && !it.is_debt) {
    desc = ride_label(s.lang) + " " + it.merchant;
  } else {
    for (const auto& r : runs) {
      if (merchant_only(r)) continue;
      desc = render_run(s, r);
      break;
    }
  }
  // Nothing was described, so the item gets a label: the debt with its person, the merchant, or
  // the general word for an expense. An item therefore always has some text.
  if (desc.empty()) {
    if (it.is_debt) {
      desc = debt_label(s.lang, it.merchant);
    } else if (!it.merchant.empty()) {
      desc = it.merchant;
    } else {
      desc = expense_label(s.lang);
    }
  } else if (!it.merchant.empty() && !it.is_debt &&
             text::fold(desc).find(text::fold(it.merchant)) == std::string::npos) {
    // The merchant is added only if the description does not hold it yet, compared in folded form,
    // so no name appears twice.
    desc += std::string(" ") + merchant_preposition(s.lang) + " " + it.merchant;
  }
  it.item = desc;
  return it;
}

// Whether one item may end at this token. In Arabic a glued و counts too, since the "and" there is
// not a token of its own.
bool separator_at(const Sentence& s, size_t k) {
  const Token& x = s.t[k];
  if (x.kind == Token::Break) return x.strong;
  if (!is_word(x)) return false;
  return in(lexicon::item_separators(), x.key) || (s.lang == Lang::Ar && has_waw(x));
}

Sentence read_sentence(std::string_view transcript, const InterpretContext& ctx) {
  Sentence s;
  auto raw = text::tokenize(transcript, currency_symbols(ctx));
  // lang_of reads s.t, so the raw tokens go in first. The language must be known before merging,
  // because it decides which number words count.
  s.t = raw;
  s.lang = lang_of(s, ctx);
  s.t = merge_numbers(raw, transcript, s.lang);
  mark_currencies(s, currency_forms(ctx));
  // Sized only now: merging numbers and currencies changes the number of tokens, and used must
  // match the final list.
  s.used.assign(s.t.size(), 0);
  // Dates run first, so the 3 in "the 3rd of May" is gone before amounts are sought.
  find_dates(s, ctx.today);
  find_recurrences(s);
  // Wallets run before debts, so the name of a wallet is not taken for a person.
  find_wallets(s, ctx);
  find_debts(s);
  // Comes last and sees only the numbers that no date or repetition has claimed.
  find_amounts(s);
  return s;
}

std::vector<DetectedItem> items_of(const Sentence& s, const InterpretContext& ctx) {
  std::vector<DetectedItem> out;
  // An item stands for an amount, so a sentence without one gives an empty list.
  if (s.amounts.empty()) return out;
  std::vector<Segment> segs;
  size_t start = 0;
  for (size_t a = 0; a < s.amounts.size(); ++a) {
    size_t end = s.t.size();
    if (a + 1 < s.amounts.size()) {
      size_t from = s.amounts[a].e, to = s.amounts[a + 1].b;
      size_t strong = SIZE_MAX, weak = SIZE_MAX;
      for (size_t k = from; k < to; ++k) {
        if (separator_at(s, k) && strong == SIZE_MAX) strong = k;
        if (s.t[k].kind == Token::Break && weak == SIZE_MAX) weak = k;
      }
      // The cut goes to the first strong separator between two amounts, else to the first break,
      // else right behind the first amount. In "20 dollars on gas and 15 on lunch" it falls on
      // "and". In "gas 20 dollars lunch 15 dollars" it falls after the first "dollars", so "lunch"
      // goes with 15.
      end = strong != SIZE_MAX ? strong : weak != SIZE_MAX ? weak : from;
      if (end < s.amounts[a].e) end = s.amounts[a].e;
    }
    segs.push_back({start, end, &s.amounts[a]});
    start = end;
  }
  // Prepared once for the sentence, as it tokenizes the names and description of every category.
  auto cw = category_words(ctx);
  for (const auto& seg : segs) out.push_back(build_item(s, seg, ctx, cw, segs.size() == 1));
  return out;
}

}  // namespace

std::vector<DetectedItem> interpret_transcript(std::string_view transcript,
                                               const InterpretContext& ctx) {
  Sentence s = read_sentence(transcript, ctx);
  return items_of(s, ctx);
}

// Uses an empty context, so no currency is known and only the words themselves hint at the
// language. The whole text must merge into one number: "twenty five" gives 25, and "25 euros"
// gives nothing.
std::optional<double> parse_number_text(std::string_view textv) {
  InterpretContext ctx;
  auto raw = text::tokenize(textv, {});
  Sentence s;
  s.t = raw;
  s.lang = lang_of(s, ctx);
  auto merged = merge_numbers(raw, textv, s.lang);
  if (merged.size() != 1 || merged[0].kind != Token::Number) return std::nullopt;
  return merged[0].value;
}

// ---------------------------------------------------------------- corrections

namespace {

// Which items a correction talks about: "the second one", "the coffee", else none named.
std::vector<size_t> targets_of(const Sentence& s, const std::vector<DetectedItem>& items) {
  std::vector<size_t> out;
  const auto& pos = lexicon::position_words();
  for (size_t k = 0; k < s.t.size(); ++k) {
    const Token& x = s.t[k];
    if (is_word(x)) {
      auto it = pos.find(x.key);
      if (it != pos.end() && !items.empty()) {
        // Positions count from 1 and a negative one means the last item: "the second one" is index
        // 1. A position beyond the list names nothing.
        size_t idx = it->second < 0 ? items.size() - 1 : static_cast<size_t>(it->second - 1);
        if (idx < items.size()) out.push_back(idx);
        continue;
      }
      // "item 2", "number 2", "l'article 2"
      if ((x.key == "item" || x.key == "number" || x.key == "article" || x.key == "numero" ||
           x.key == "elemento" || x.key == "expense") &&
          k + 1 < s.t.size() && s.t[k + 1].kind == Token::Number) {
        double v = s.t[k + 1].value;
        // The range is checked on the double before the conversion, so a huge number or 0 cannot
        // become a wrong index.
        if (v >= 1 && v <= static_cast<double>(items.size()))
          out.push_back(static_cast<size_t>(v) - 1);
      }
    }
  }
  // A position outweighs words, so the item texts are searched only when none was given. The list
  // may hold an index twice, and callers that erase or pair have to remove repeats.
  if (!out.empty()) return out;
  // by a word of an item's description or merchant
  std::vector<std::string> words;
  for (const auto& t : s.t) {
    // Words such as "remove" are left out, so that they do not match the text of an item.
    if (is_word(t) && !is_function_word(t.key, s.lang) && !in(lexicon::removal_words(), t.key))
      words.push_back(stem(t.key));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    std::string hay = items[i].item + " " + items[i].merchant;
    for (const auto& t : text::tokenize(hay, {})) {
      if (!is_word(t) || is_function_word(t.key, Lang::Any)) continue;
      bool hit = false;
      for (const auto& w : words) hit |= stems_match(stem(t.key), w);
      if (hit) {
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

// Where the sentence first names item `i`: a position word or "item N" for it, else a word of
// its description or merchant. Npos when the sentence does not name it.
size_t mention_of(const Sentence& s, const std::vector<DetectedItem>& items, size_t i) {
  // Uses the same position words, "item 2" forms and stem comparison as targets_of. Keep the two
  // in step: a target without a place here drops out of the pairing of amounts.
  const auto& pos = lexicon::position_words();
  std::vector<std::string> own;
  for (const auto& t : text::tokenize(items[i].item + " " + items[i].merchant, {})) {
    if (is_word(t) && !is_function_word(t.key, Lang::Any)) own.push_back(stem(t.key));
  }
  for (size_t k = 0; k < s.t.size(); ++k) {
    const Token& x = s.t[k];
    if (!is_word(x)) continue;
    auto it = pos.find(x.key);
    if (it != pos.end()) {
      size_t idx = it->second < 0 ? items.size() - 1 : static_cast<size_t>(it->second - 1);
      if (idx == i) return k;
      continue;
    }
    if (k + 1 < s.t.size() && s.t[k + 1].kind == Token::Number &&
        (x.key == "item" || x.key == "number" || x.key == "article" || x.key == "numero" ||
         x.key == "elemento" || x.key == "expense") &&
        s.t[k + 1].value == static_cast<double>(i + 1))
      return k;
    if (is_function_word(x.key, s.lang)) continue;
    for (const auto& w : own) {
      if (stems_match(w, stem(x.key))) return k;
    }
  }
  return std::string::npos;
}

// Also tries each word without a glued و, so an Arabic cue is found after "and".
bool any_word(const Sentence& s, const std::unordered_set<std::string>& set) {
  for (const auto& t : s.t) {
    if (is_word(t) && (in(set, t.key) || in(set, strip_waw(t.key)))) return true;
  }
  return false;
}

// Text after a cue word ("call it X", "la description est X"), trimmed of fillers.
std::string text_after_cue(const Sentence& s, std::string_view src) {
  for (size_t k = 0; k < s.t.size(); ++k) {
    if (!is_word(s.t[k]) || !in(lexicon::description_cues(), s.t[k].key)) continue;
    size_t j = k + 1;
    while (j < s.t.size() && is_word(s.t[j]) &&
           (is_function_word(s.t[j].key, s.lang) || in(lexicon::description_cues(), s.t[j].key) ||
            s.t[j].key == "is" || s.t[j].key == "est" || s.t[j].key == "es" ||
            s.t[j].key == "should" || s.t[j].key == "be" || s.t[j].key == "to" ||
            s.t[j].key == "as"))
      ++j;
    // The cue was followed by nothing but fillers, so there is no new text and the old description
    // stays.
    if (j >= s.t.size()) return {};
    size_t e = j;
    while (e < s.t.size() && !(s.t[e].kind == Token::Break && s.t[e].strong) && !s.used[e]) ++e;
    // Cut from the source by offsets instead of being joined from tokens, so spelling, accents and
    // spacing stay as they were said.
    std::string out(src.substr(s.t[j].begin, s.t[e - 1].end - s.t[j].begin));
    while (!out.empty() && (out.back() == ',' || out.back() == ' ')) out.pop_back();
    return text::capitalize_first(out);
  }
  return {};
}

}  // namespace

std::vector<DetectedItem> apply_correction(std::string_view correction,
                                           std::vector<DetectedItem> items,
                                           const InterpretContext& ctx) {
  // Removing and adding return at once. The parts after them read the same sentence and change
  // separate fields, so one correction can set an amount, a date and a wallet together. They never
  // change the number of items, which keeps the indexes in targets valid.
  Sentence s = read_sentence(correction, ctx);
  auto targets = targets_of(s, items);

  // removal
  if (any_word(s, lexicon::removal_words())) {
    std::vector<size_t> drop = targets;
    // A single item is meant even if it is not named. With several items and none named, nothing
    // is removed.
    if (drop.empty() && items.size() == 1) drop.push_back(0);
    // targets_of can name an item twice; without removing repeats, the second erase would hit its
    // neighbour.
    std::sort(drop.begin(), drop.end());
    drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
    // Erasing from the highest index down keeps the lower indexes valid.
    for (size_t i = drop.size(); i-- > 0;) items.erase(items.begin() + static_cast<long>(drop[i]));
    return items;
  }

  // an added item: "add a coffee for 3 euros", "ajoute..." with its own amount
  if (any_word(s, lexicon::addition_words()) && !s.amounts.empty() && targets.empty()) {
    // The correction is read like a new sentence, so the added items get their date, wallet and
    // category by the same rules.
    auto added = items_of(s, ctx);
    for (auto& a : added) items.push_back(a);
    return items;
  }

  if (items.empty()) return items;
  // The items a change applies to. If none was named, a change of currency, wallet or date goes to
  // all items, and a change of something that belongs to one item goes to the first.
  auto apply_to = [&](bool all_when_unnamed) {
    if (!targets.empty()) return targets;
    std::vector<size_t> v;
    if (all_when_unnamed) {
      for (size_t i = 0; i < items.size(); ++i) v.push_back(i);
    } else {
      v.push_back(0);
    }
    return v;
  };

  // amount (and its currency): the last amount said, "not 25 but 30" -> 30
  // the amount said last that is not negated ("12 dollars, not 3 euros"; "not 25 but 30")
  const Amount* said = nullptr;
  for (const auto& a : s.amounts) {
    // Only the word directly before the amount, or before a currency in front of it, can negate
    // it.
    bool negated = a.b > 0 && is_word(s.t[a.b - 1]) && in(lexicon::negations(), s.t[a.b - 1].key);
    if (!negated) said = &a;
  }
  std::vector<const Amount*> kept;
  for (const auto& a : s.amounts) {
    bool negated = a.b > 0 && is_word(s.t[a.b - 1]) && in(lexicon::negations(), s.t[a.b - 1].key);
    if (!negated) kept.push_back(&a);
  }
  auto set_amount = [&](size_t i, const Amount& a) {
    items[i].amount = std::round(a.value * 100) / 100;
    // Without a currency in the correction the old one stays, so "not 25 but 30" changes just the
    // number.
    if (!a.code.empty()) items[i].currency = a.code;
  };
  // "twelve dollars for the coffee and thirty five for the taxi": as many named items as
  // amounts, so they pair in the order they are said.
  std::vector<std::pair<size_t, size_t>> named;  // (first mention, item)
  {
    std::vector<size_t> distinct = targets;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (size_t i : distinct) {
      size_t at = mention_of(s, items, i);
      if (at != std::string::npos) named.emplace_back(at, i);
    }
    // Sorted by place in the sentence. kept has the same order because s.amounts is sorted, so
    // equal positions in both lists belong together.
    std::sort(named.begin(), named.end());
  }
  // With "coffee" and "taxi" named and two amounts kept, the first amount goes to whichever was
  // said first. If the counts differ, the last amount goes to all named items, or to the first
  // item if none is named.
  if (named.size() >= 2 && named.size() == kept.size()) {
    for (size_t n = 0; n < named.size(); ++n) set_amount(named[n].second, *kept[n]);
  } else if (said) {
    for (size_t i : apply_to(false)) set_amount(i, *said);
  } else {
    // currency alone: "in dollars", "c'était en dirhams" (the one not negated)
    std::string code;
    // Reached only without a usable amount. The last currency that is not negated wins, so "in
    // dollars, not euros" gives dollars.
    for (size_t k = 0; k < s.t.size(); ++k) {
      if (s.t[k].kind != Token::Currency || s.t[k].code.empty()) continue;
      bool negated = k > 0 && is_word(s.t[k - 1]) && in(lexicon::negations(), s.t[k - 1].key);
      if (!negated) code = s.t[k].code;
    }
    if (!code.empty()) {
      for (size_t i : apply_to(true)) items[i].currency = code;
    }
  }

  // description
  std::string desc = text_after_cue(s, correction);
  if (!desc.empty()) {
    for (size_t i : apply_to(false)) items[i].item = desc;
  }

  // category: by name, or by keywords after "category"
  {
    auto cw = category_words(ctx);
    bool cue = any_word(s, lexicon::category_cues());
    std::string cat;
    for (size_t c = 0; c < ctx.categories.size() && cat.empty(); ++c) {
      for (const auto& name : ctx.categories[c].names) {
        auto nt = text::tokenize(name, {});
        std::vector<std::string> words;
        for (auto& t : nt) {
          if (is_word(t)) words.push_back(t.key);
        }
        // The whole name must match word for word, and claimed tokens are allowed. The first
        // category with a matching name wins.
        for (size_t k = 0; k < s.t.size() && !words.empty(); ++k) {
          if (match_at(s.t, k, words)) {
            cat = ctx.categories[c].id;
            break;
          }
        }
        if (!cat.empty()) break;
      }
    }
    // Keywords are used only after a word such as "category", and only if no description was set,
    // because the words would then belong to the description.
    if (cat.empty() && cue && desc.empty()) {
      std::vector<std::string> words;
      for (const auto& t : s.t) {
        if (is_word(t) && !is_function_word(t.key, s.lang)) words.push_back(t.key);
      }
      cat = pick_category(words, {}, ctx, cw);
    }
    if (!cat.empty()) {
      for (size_t i : apply_to(false)) items[i].category = cat;
    }
  }

  // wallet
  if (!s.wallets.empty()) {
    // The last wallet said wins, as with amounts, since a correction tends to end with the right
    // value.
    for (size_t i : apply_to(true)) items[i].wallet = ctx.wallets[s.wallets.back().wallet].name;
  }

  // date
  for (const auto& d : s.dates) {
    if (d.role == DateMention::Spend) {
      // Only the first day of spending is used. A due date is left to the debt part below.
      for (size_t i : apply_to(true)) items[i].date = d.date.iso();
      break;
    }
  }

  // recurring
  bool negated = any_word(s, lexicon::negations());
  if (!s.recurs.empty()) {
    for (size_t i : apply_to(false)) {
      items[i].is_recurring = true;
      // An item cannot be both recurring and a debt, so setting one clears the other, here and in
      // the debt part.
      items[i].is_debt = false;
      items[i].frequency = lexicon::frequency_name(s.recurs.front().freq);
    }
  } else if (any_word(s, lexicon::not_recurring_words()) ||
             (negated && any_word(s, lexicon::recurring_words()))) {
    for (size_t i : apply_to(false)) items[i].is_recurring = false;
  } else if (any_word(s, lexicon::recurring_words())) {
    for (size_t i : apply_to(false)) {
      items[i].is_recurring = true;
      items[i].is_debt = false;
      // "monthly" only fills an empty frequency; one that was set before is kept.
      if (items[i].frequency.empty()) items[i].frequency = "monthly";
    }
  }

  // debt
  if (!s.debts.empty() || any_word(s, lexicon::debt_words())) {
    // A negation clears the flag only when no debt phrase was recognised, as in "not a debt". A
    // recognised phrase sets it even if the sentence holds a negation elsewhere.
    bool negated_debt = negated && s.debts.empty();
    for (size_t i : apply_to(false)) {
      items[i].is_debt = !negated_debt;
      if (!negated_debt) {
        items[i].is_recurring = false;
        for (const auto& d : s.debts) {
          if (d.person_e > d.person_b) {
            std::string p;
            for (size_t k = d.person_b; k < d.person_e; ++k) {
              if (!p.empty()) p += ' ';
              p += text::capitalize_first(strip_waw(s.t[k].text));
            }
            // With several persons named, the last one stays. The name replaces the merchant, as
            // in build_item.
            items[i].merchant = p;
          }
        }
        for (const auto& d : s.dates) {
          if (d.role == DateMention::Due) items[i].due_date = d.date.iso();
        }
      }
    }
  }
  return items;
}

}  // namespace pennix::functions
