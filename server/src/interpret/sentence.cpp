// The reading of a sentence: tokens, language, and the mentions each dimension finds in it.
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// Strips the Arabic conjunction "و" glued to a word: "وخلصت" -> "خلصت".
std::string strip_waw(const std::string& key) {
  static const std::string waw = "\xD9\x88";  // و
  if (key.size() > waw.size() + 2 && key.compare(0, waw.size(), waw) == 0)
    return key.substr(waw.size());
  return key;
}
bool has_waw(const Token& t) {
  return is_word(t) && strip_waw(t.key) != t.key;
}

bool is_function_word(const std::string& k0, Lang lang) {
  std::string k = strip_waw(k0);
  if (lang == Lang::En && k == "a") return true;
  return in(lexicon::stopwords(), k) || in(lexicon::determiners(), k) ||
         in(lexicon::run_breakers(), k) || in(lexicon::run_links(), k) ||
         in(lexicon::stopwords(), k0);
}

// Number of tokens that `words` matches at i ('#' matches a number token), 0 when none.
size_t match_at(const std::vector<Token>& t, size_t i, const std::vector<std::string>& words,
                const std::vector<char>* used) {
  if (i + words.size() > t.size() || words.empty()) return 0;
  for (size_t k = 0; k < words.size(); ++k) {
    const Token& x = t[i + k];
    if (used && (*used)[i + k]) return 0;
    if (words[k] == "#") {
      if (x.kind != Token::Number) return 0;
      continue;
    }
    if (words[k] == "@day" || words[k] == "@days") {
      if (x.kind != Token::Word || weekday_word(x.key) < 0) return 0;
      if (words[k] == "@days" && lexicon::weekdays().count(x.key)) return 0;  // plural only
      continue;
    }
    if (x.kind != Token::Word) return 0;
    if (x.key != words[k]) {
      // the first word may carry a glued "و" (strip_waw), compared in place: this is the
      // interpreter's busiest comparison
      static const std::string waw = "\xD9\x88";
      const std::string& key = x.key;
      if (k != 0 || key.size() <= waw.size() + 2 || key.compare(0, waw.size(), waw) != 0 ||
          key.compare(waw.size(), std::string::npos, words[k]) != 0)
        return 0;
    }
  }
  return words.size();
}

int weekday_word(const std::string& key) {
  const auto& days = lexicon::weekdays();
  auto it = days.find(key);
  // "on Saturdays", "tous les samedis", "todos los sábados": the habit is said in the plural
  if (it == days.end() && key.size() > 3 && key.back() == 's')
    it = days.find(key.substr(0, key.size() - 1));
  return it == days.end() ? -1 : it->second;
}

bool clause_break(const Token& t) {
  return t.kind == Token::Break;
}

// Dates --------------------------------------------------------------

// Amounts --------------------------------------------------------------

bool content_word(const Sentence& s, size_t k) {
  if (k >= s.t.size()) return false;
  const Token& x = s.t[k];
  if (!is_word(x) || s.used[k]) return false;
  if (is_function_word(x.key, s.lang)) return false;
  if (in(lexicon::amount_cues(), x.key) || in(lexicon::cents_words(), x.key)) return false;
  return true;
}

bool ends_clause(const Sentence& s, size_t k) {
  return k >= s.t.size() || clause_break(s.t[k]) || !content_word(s, k);
}

Lang lang_of(const Sentence& s, const InterpretContext& ctx) {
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

Sentence read_sentence(std::string_view transcript, const InterpretContext& ctx) {
  Sentence s;
  auto raw = text::tokenize(transcript, currency_symbols(ctx));
  s.t = raw;
  s.lang = lang_of(s, ctx);
  s.t = merge_numbers(drop_fillers(raw, s.lang), transcript, s.lang);
  mark_currencies(s, currency_forms(ctx));
  s.t = apply_repairs(s.t, s.lang);
  s.used.assign(s.t.size(), 0);
  // before dates: the weekday of "every Saturday" names a habit, not the last Saturday
  find_recurrences(s);
  find_dates(s, ctx.today);
  find_wallets(s, ctx);
  find_debts(s);
  find_amounts(s);
  return s;
}

}  // namespace pennix::functions::detail
