// Money: currencies by code, symbol and spoken form, and the amounts they go with ("69 euros
// 99", "43 euros con 20", "paid 12").
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// Currencies --------------------------------------------------------------

namespace {

// What the currencies of a request say, as one text: requests from one user repeat it, so the
// forms read from it are kept for the next sentence of the same thread.
std::string currencies_fingerprint(const InterpretContext& ctx) {
  std::string key;
  for (const auto& c : ctx.currencies) {
    key += c.code;
    key += '\x1f';
    key += c.symbol;
    key += '\x1f';
    key += c.display_name;
    for (const auto& f : c.spoken_forms) {
      key += '\x1f';
      key += f;
    }
    key += '\x1e';
  }
  return key;
}

std::vector<CurrencyForm> read_currency_forms(const InterpretContext& ctx);

}  // namespace

const std::vector<CurrencyForm>& currency_forms(const InterpretContext& ctx) {
  thread_local std::string last_key;
  thread_local std::vector<CurrencyForm> last_forms;
  thread_local bool filled = false;
  std::string key = currencies_fingerprint(ctx);
  if (!filled || key != last_key) {
    last_forms = read_currency_forms(ctx);
    last_key = std::move(key);
    filled = true;
  }
  return last_forms;
}

namespace {

std::vector<CurrencyForm> read_currency_forms(const InterpretContext& ctx) {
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
    f.needs_number = f.words.size() == 1 && (f.words[0] == codel || f.words[0].size() <= 3);
    forms.push_back(f);
    if (f.words.size() == 1 && !text::has_arabic(f.words[0]) && f.words[0].size() > 3 &&
        f.words[0].back() != 's') {
      CurrencyForm pl = f;
      pl.words[0] += "s";
      forms.push_back(pl);
    }
  };
  for (const auto& c : ctx.currencies) {
    std::string code = c.code;
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    add(code, code);
    for (const auto& s : c.spoken_forms) add(s, code);
    add(c.display_name, code);
    bool alpha_symbol = !c.symbol.empty();
    for (unsigned char ch : c.symbol) alpha_symbol &= (std::isalpha(ch) != 0);
    if (alpha_symbol) add(c.symbol, code);
    auto it = lexicon::builtin_currency_forms().find(code);
    if (it != lexicon::builtin_currency_forms().end()) {
      for (const auto& s : it->second) add(s, code);
    }
  }
  std::stable_sort(forms.begin(), forms.end(), [](const CurrencyForm& a, const CurrencyForm& b) {
    return a.words.size() > b.words.size();
  });
  return forms;
}

}  // namespace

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

bool all_upper_ascii(const std::string& s) {
  bool any = false;
  for (unsigned char c : s) {
    if (std::islower(c)) return false;
    any |= std::isupper(c) != 0;
  }
  return any;
}

// "half a dollar", "medio euro": the fraction said before a currency with no number, as the
// length of the phrase ending just before i and its hundredths of one unit; 0 when none.
size_t fraction_before(const std::vector<Token>& t, size_t i, int* hundredths) {
  for (const auto& p : lexicon::half_of_phrases()) {
    size_t len = p.words.size();
    if (i < len || !match_at(t, i - len, p.words)) continue;
    if (i > len && t[i - len - 1].kind == Token::Number) continue;  // "two and a half" is read
    *hundredths = p.value;
    return len;
  }
  return 0;
}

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
        if (!near && !f.needs_number && i > 0 && is_word(t[i - 1])) {
          static const std::set<std::string> before = {"in",  "en",  "to",  "into", "a",  "à",
                                                       "and", "not", "pas", "no",   "de", "d'",
                                                       "ب",   "بال", "في",  "of"};
          near = before.count(t[i - 1].key) > 0;
        }
        int hundredths = 0;
        near = near || fraction_before(t, i, &hundredths) > 0;
        // "20 euros, sorry, dollars": the currency said again after a repair
        near = near || (!f.needs_number && after_repair_marker(t, i, s.lang));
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
  // the fraction before a currency becomes its amount: "half a dollar" is 0.5 dollars
  for (size_t j = 0; j < out.size(); ++j) {
    int hundredths = 0;
    size_t len = out[j].kind == Token::Currency ? fraction_before(out, j, &hundredths) : 0;
    if (!len) continue;
    Token num = out[j - len];
    num.kind = Token::Number;
    num.end = out[j - 1].end;
    for (size_t k = j - len + 1; k < j; ++k) {
      num.text += " " + out[k].text;
      num.key += " " + out[k].key;
      num.lower += " " + out[k].lower;
    }
    num.value = hundredths / 100.0;
    num.integer = false;
    num.from_words = true;
    num.digits = 0;
    out.erase(out.begin() + static_cast<long>(j - len) + 1, out.begin() + static_cast<long>(j));
    out[j - len] = num;
    j -= len - 1;
  }
  s.t = std::move(out);
}

void find_amounts(Sentence& s) {
  auto& t = s.t;
  const size_t n = t.size();
  std::vector<char> taken(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (t[i].kind != Token::Number || s.used[i] || taken[i]) continue;
    Amount a{i, i + 1, i, t[i].value, "", false};
    // "un million d'euros", "un millón y medio de euros": after millions the currency takes "de"
    if (t[i].value >= 1000000 && i + 2 < n && is_word(t[i + 1]) &&
        (t[i + 1].key == "de" || t[i + 1].key == "d'") && t[i + 2].kind == Token::Currency) {
      a.linked = true;
      a.code = t[i + 2].code;
      a.e = i + 3;
    } else if (i + 1 < n && t[i + 1].kind == Token::Currency) {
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
        bool ok = cents_word ||
                  (!next_money && ends_clause(s, j + 1) &&
                   (!connector || t[j - 1].key == "con" || j + 1 >= n || clause_break(t[j + 1])));
        if (ok) {
          a.value += t[j].value / 100.0;
          a.e = j + 1 + (cents_word ? 1 : 0);
        }
      }
      // a fraction after the currency: "12 dollars and a half", "جوج دراهم ونص"; in Moroccan
      // Arabic a round hundred or thousand is what is halved ("ألف درهم ونص" is 1500)
      int hundredths = 0;
      if (a.e == i + 2 && t[i].integer) {
        if (size_t len = fraction_at(t, a.e, &hundredths); len && ends_clause(s, a.e + len)) {
          double v = t[i].value, unit = 1;
          if (s.lang == Lang::Ar && v >= 100) unit = std::fmod(v, 1000) == 0 ? 1000 : 100;
          if (std::fmod(v, unit) != 0) unit = 1;
          a.value += unit * hundredths / 100.0;
          a.e += len;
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
      a.linked = true;
      a.code = t[i - 1].code;
      a.b = i - 1;
    }
    if (a.linked) {
      for (size_t k = a.b; k < a.e; ++k) taken[k] = 1;
      if (a.value > 0 && std::isfinite(a.value)) s.amounts.push_back(a);  // "0 euros" is no expense
    }
  }
  // numbers without a currency: after a linked amount ("20 dollars on gas and 15 on lunch"), or
  // after a paying word ("paid 12"), or else the last free number; quantities ("two tickets") stay
  // out
  auto quantity = [&](size_t i) {
    if (!t[i].integer) return false;  // "twelve fifty for lunch": a price, never a count
    size_t k = i + 1;
    if (k < n && content_word(s, k)) return true;
    if (k < n && is_word(t[k]) &&
        (t[k].key == "for" || t[k].key == "pour" || t[k].key == "por" || t[k].key == "para" ||
         in(lexicon::determiners(), t[k].key) || t[k].key == "x"))
      return true;
    return false;
  };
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
    if (quantity(i) && (had_linked || !cue_before(i))) continue;
    bool sep_before =
        i > 0 && ((is_word(t[i - 1]) && in(lexicon::item_separators(), t[i - 1].key)) ||
                  clause_break(t[i - 1]));
    if ((had_linked && (sep_before || cue_before(i))) || (!had_linked && cue_before(i))) {
      extra.push_back({i, i + 1, i, t[i].value, "", false});
      taken[i] = 1;
    }
  }
  if (!had_linked && extra.empty()) {
    for (size_t i = n; i-- > 0;) {
      if (t[i].kind == Token::Number && !s.used[i] && t[i].value > 0 && !quantity(i)) {
        extra.push_back({i, i + 1, i, t[i].value, "", false});
        break;
      }
    }
  }
  for (auto& a : extra) s.amounts.push_back(a);
  std::sort(s.amounts.begin(), s.amounts.end(),
            [](const Amount& a, const Amount& b) { return a.b < b.b; });
  // a bare number inherits the currency said before it in the same sentence
  std::string last;
  for (auto& a : s.amounts) {
    if (a.linked && !a.code.empty()) last = a.code;
    if (!a.linked && a.code.empty()) a.code = last;
  }
  for (auto& a : s.amounts) {
    for (size_t k = a.b; k < a.e; ++k) s.used[k] = 1;
  }
}

// Items --------------------------------------------------------------

}  // namespace pennix::functions::detail
