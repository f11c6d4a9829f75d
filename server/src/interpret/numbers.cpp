// Numbers in digits and in words in every language: merges number words into one Number token
// ("two hundred and forty", "quatre-vingt-dix", "ربعمية وثلاثين").
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// Number words --------------------------------------------------------------

const lexicon::NumWord* number_word(const Token& t, Lang lang, bool allow_waw,
                                    bool* waw = nullptr) {
  if (!is_word(t)) return nullptr;
  const auto& nw = lexicon::number_words();
  auto try_key = [&](const std::string& k) -> const lexicon::NumWord* {
    auto it = nw.find(k);
    if (it == nw.end()) return nullptr;
    const auto& w = it->second;
    if (w.lang != Lang::Any && lang != Lang::Any && w.lang != lang) {
      // un/une are French and Spanish; "tres" and "once" are Spanish only.
      bool romance_un = (k == "un") && (lang == Lang::Fr || lang == Lang::Es);
      if (!romance_un) return nullptr;
    }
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
  // Arabic particles glued to a number: "بعشرين" (for twenty), "فمية", "وبخمسين"; a number
  // that starts with "و" alone is the "and" inside a number, handled above
  if (text::has_arabic(t.key)) {
    auto forms = bare_forms(t.key, false);  // "الاثنين" is Monday, not two
    for (size_t i = 1; i < forms.size(); ++i) {
      if (forms[i] == strip_waw(t.key) && forms[i] != t.key) continue;  // و + number: above
      if (auto* w = try_key(forms[i])) return w;
    }
  } else if (t.key.size() > 3 && t.key[0] == 'b') {
    // the same in Latin letters: "b3echrin", "bmya"
    if (auto* w = try_key(t.key.substr(1)); w && w->darija_latin) return w;
  }
  return nullptr;
}

size_t fraction_at(const std::vector<Token>& t, size_t i, int* hundredths) {
  for (const auto& p : lexicon::half_phrases()) {
    if (size_t len = match_at(t, i, p.words)) {
      *hundredths = p.value;
      return len;
    }
  }
  return 0;
}

struct NumAcc {
  long long total = 0, cur = 0;
  long long last_value = 0;
  lexicon::NumKind last{};
  bool any = false;
  bool arabic = false;

  bool fits(const lexicon::NumWord& w) const {
    using K = lexicon::NumKind;
    if (!any) return true;
    if (value() > 1000000000000LL) return false;  // "million million million..." is no amount
    long long low = cur % 100;
    switch (w.kind) {
      case K::Unit:
        if (last == K::Unit) return false;
        if (last == K::Teen && !(low >= 10 && low % 10 == 0 && low != 10)) {
          // French 70/90: soixante-dix-sept, quatre-vingt-dix-neuf
          return low == 70 || low == 90 || (low == 10 && cur >= 100 && false);
        }
        if (last == K::Teen && low == 10) return false;
        return low % 10 == 0;
      case K::Teen:
        if (low == 0) return true;
        if ((low == 60 || low == 80) && last == K::Tens)
          return true;  // soixante-dix, quatre-vingt-dix
        return false;
      case K::Tens:
        if (low == 0) return true;
        if (w.value == 20 && low == 4 && last == K::Unit && !arabic) return true;  // quatre-vingts
        if (arabic && low < 10 && last == K::Unit) return true;  // ربعة وعشرين
        return false;
      case K::Hundreds:
        // "تلت مية", "خمس مية": a unit then the word for a hundred, said apart
        if (arabic && w.value == 100 && last == K::Unit && cur > 0 && cur < 10) return true;
        // "ألفين وخمسمية": the hundreds after a word that is itself thousands
        if (cur >= 1000 && cur % 1000 == 0 && w.value < 1000) return true;
        return cur == 0;
      case K::HundredMul:
        return cur < 100;
      case K::ThousandMul:
        return total % 1000000 == 0 || total == 0;
      case K::MillionMul:
        return true;
    }
    return false;
  }
  void add(const lexicon::NumWord& w) {
    using K = lexicon::NumKind;
    switch (w.kind) {
      case K::Hundreds:
        if (arabic && w.value == 100 && last == K::Unit && cur > 0 && cur < 10) {
          cur *= 100;
          break;
        }
        cur += w.value;
        break;
      case K::Unit:
      case K::Teen:
        cur += w.value;
        break;
      case K::Tens:
        if (w.value == 20 && cur % 100 == 4 && last == K::Unit && !arabic) {
          cur += 76;  // 4 -> 80
        } else {
          cur += w.value;
        }
        break;
      case K::HundredMul:
        cur = (cur == 0 ? 1 : cur) * 100;
        break;
      case K::ThousandMul:
        total += (cur == 0 ? 1 : cur) * 1000;
        cur = 0;
        break;
      case K::MillionMul:
        total = (total + cur == 0 ? 1 : total + cur) * 1000000;
        cur = 0;
        break;
    }
    last = w.kind;
    last_value = w.value;
    any = true;
  }
  long long value() const { return total + cur; }
  // What "and a half" halves: a unit after "twelve", a hundred after "a hundred" or "مية", a
  // million after "un millón"
  double last_unit() const {
    using K = lexicon::NumKind;
    switch (last) {
      case K::Hundreds:
        return last_value >= 1000 ? 1000 : 100;  // "ألفين ونص" is 2500
      case K::HundredMul:
        return 100;
      case K::ThousandMul:
        return 1000;
      case K::MillionMul:
        return 1000000;
      default:
        return 1;
    }
  }
};

bool is_multiplier(const lexicon::NumWord* w) {
  return w && (w->kind == lexicon::NumKind::HundredMul ||
               w->kind == lexicon::NumKind::ThousandMul || w->kind == lexicon::NumKind::MillionMul);
}

// Decimals said as two numbers: "30 con 20", "treinta con veinte" (30.20), and in English two
// number words in a row, "twelve fifty" (12.50).
std::vector<Token> spoken_decimals(std::vector<Token> t, std::string_view src, Lang lang) {
  auto cents = [](const Token& x) {
    return x.kind == Token::Number && x.integer && x.value >= 0 && x.value < 100 &&
           (x.from_words || x.text.size() == 2);
  };
  auto join = [&](size_t a, size_t b, double v) {
    Token m = t[a];
    m.end = t[b].end;
    m.text = std::string(src.substr(m.begin, m.end - m.begin));
    m.key = text::fold(m.text);
    m.lower = m.key;
    m.value = v;
    m.integer = false;
    t.erase(t.begin() + static_cast<long>(a) + 1, t.begin() + static_cast<long>(b) + 1);
    t[a] = m;
  };
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Token::Number || !t[i].integer) continue;
    if (i + 2 < t.size() && is_word(t[i + 1]) && t[i + 1].key == "con" && cents(t[i + 2])) {
      join(i, i + 2, t[i].value + t[i + 2].value / 100.0);
    } else if ((lang == Lang::En || lang == Lang::Any) && t[i].from_words && t[i + 1].from_words &&
               t[i].value >= 1 && t[i].value < 100 && t[i + 1].kind == Token::Number &&
               t[i + 1].integer && t[i + 1].value >= 10 && t[i + 1].value < 100 &&
               t[i + 1].begin > t[i].end) {
      join(i, i + 1, t[i].value + t[i + 1].value / 100.0);
    }
  }
  return t;
}

// Merges number words (and digits followed by "thousand" and the like) into Number tokens, and
// "1 200" into one number.
std::vector<Token> merge_numbers(const std::vector<Token>& in_toks, std::string_view src,
                                 Lang lang) {
  std::vector<Token> out;
  const bool arabic = lang == Lang::Ar;
  size_t i = 0;
  const size_t n = in_toks.size();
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
      if (w &&
          (w->kind == lexicon::NumKind::ThousandMul || w->kind == lexicon::NumKind::MillionMul ||
           w->kind == lexicon::NumKind::HundredMul) &&
          !(w->kind == lexicon::NumKind::HundredMul && in_toks[i + 1].key == "cents")) {
        out.push_back(make_num(i, i + 2, t.value * static_cast<double>(w->value), false));
        i += 2;
        continue;
      }
    }
    // digits then a fraction: "12 and a half", "7 w nss"
    int hundredths = 0;
    if (t.kind == Token::Number && t.integer) {
      if (size_t len = fraction_at(in_toks, i + 1, &hundredths)) {
        out.push_back(make_num(i, i + 1 + len, t.value + hundredths / 100.0, false));
        i += 1 + len;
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
    acc.arabic = arabic;
    acc.add(*w);
    size_t e = i + 1;
    double fraction = 0;
    while (e < n) {
      // a fraction ends the number, before "and" can read the "a" of "and a half" as one
      if (size_t len = fraction_at(in_toks, e, &hundredths)) {
        fraction = acc.last_unit() * hundredths / 100.0;
        e += len;
        break;
      }
      const Token& nx = in_toks[e];
      // connectors inside a number: "hundred and forty", "vingt et un", "cuarenta y tres", "و"
      if (is_word(nx) && in(lexicon::number_connectors(), nx.key) && e + 1 < n) {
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
      const auto* w2 = number_word(nx, lang, arabic, &waw2);
      if (!w2 || !acc.fits(*w2)) break;
      if (nx.key == "cents" || nx.key == "cent") {
        // English "cents" after an English number is money; French "cent(s)" multiplies
        if (lang == Lang::En) break;
      }
      acc.add(*w2);
      ++e;
    }
    double v = static_cast<double>(acc.value()) + fraction;
    // decimals: "twelve point five", "trois virgule cinq"
    if (fraction == 0 && e + 1 < n && is_word(in_toks[e]) &&
        in(lexicon::decimal_points(), in_toks[e].key)) {
      const auto* d = number_word(in_toks[e + 1], lang, false);
      if (d && d->value < 100) {
        double frac = static_cast<double>(d->value);
        v += frac < 10 ? frac / 10 : frac / 100;
        e += 2;
      } else if (in_toks[e + 1].kind == Token::Number && in_toks[e + 1].integer) {
        double frac = in_toks[e + 1].value;
        double scale = std::pow(10.0, static_cast<double>(in_toks[e + 1].text.size()));
        v += frac / scale;
        e += 2;
      }
    }
    out.push_back(make_num(i, e, v, true));
    i = e;
  }
  return spoken_decimals(out, src, lang);
}

}  // namespace pennix::functions::detail

namespace pennix::functions {

using detail::Sentence;
using text::Token;

std::optional<double> parse_number_text(std::string_view textv) {
  InterpretContext ctx;
  auto raw = text::tokenize(textv, {});
  Sentence s;
  s.t = raw;
  s.lang = detail::lang_of(s, ctx);
  auto merged = detail::merge_numbers(raw, textv, s.lang);
  if (merged.size() != 1 || merged[0].kind != Token::Number) return std::nullopt;
  return merged[0].value;
}

}  // namespace pennix::functions
namespace pennix::functions::detail {}  // namespace pennix::functions::detail
