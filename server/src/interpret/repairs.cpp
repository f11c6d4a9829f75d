// Speech is not written once: people hesitate ("twenty, um, euros") and take a value back ("20
// euros, no wait, 25"; "un café, pardon, un thé"; "lundi, non, mardi"). Fillers are taken out
// before the numbers are read, and a repaired value is taken out before anything else is found,
// so the sentence reads as the speaker meant it.
#include <algorithm>
#include <unordered_map>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

namespace {

bool lang_fits(int phrase_lang, Lang lang) {
  auto l = static_cast<Lang>(phrase_lang);
  return l == Lang::Any || lang == Lang::Any || l == lang;
}

// The phrases of a list by their first word, so each token looks at only the phrases that can
// start with it.
using PhraseIndex = std::unordered_map<std::string, std::vector<const lexicon::Phrase*>>;
PhraseIndex index_of(const std::vector<lexicon::Phrase>& list) {
  PhraseIndex ix;
  for (const auto& p : list) {
    if (!p.words.empty()) ix[p.words[0]].push_back(&p);
  }
  return ix;
}
const PhraseIndex& index_for(const std::vector<lexicon::Phrase>& list) {
  static const PhraseIndex repairs = index_of(lexicon::repair_markers());
  static const PhraseIndex fillers = index_of(lexicon::fillers());
  static const PhraseIndex soft = index_of(lexicon::soft_fillers());
  if (&list == &lexicon::repair_markers()) return repairs;
  if (&list == &lexicon::fillers()) return fillers;
  return soft;
}

// The longest phrase of `list` at i, 0 when none.
size_t longest_at(const std::vector<Token>& t, size_t i, const std::vector<lexicon::Phrase>& list,
                  Lang lang, bool any_language) {
  if (i >= t.size() || !is_word(t[i])) return 0;
  const PhraseIndex& ix = index_for(list);
  size_t best = 0;
  auto look = [&](const std::string& first) {
    auto it = ix.find(first);
    if (it == ix.end()) return;
    for (const auto* p : it->second) {
      if (p->words.size() <= best) continue;
      if (!any_language && !lang_fits(p->value, lang)) continue;
      if (match_at(t, i, p->words)) best = p->words.size();
    }
  };
  look(t[i].key);
  if (std::string bare = strip_waw(t[i].key); bare != t[i].key) look(bare);
  return best;
}

bool weak_break(const Token& x) {
  return x.kind == Token::Break && !x.strong;
}

// A number, or a number word other than the articles that also mean one ("a", "un", "una").
bool number_like(const Token& x) {
  if (x.kind == Token::Number) return true;
  auto it = lexicon::number_words().find(x.key);
  return it != lexicon::number_words().end() && it->second.value != 1;
}

}  // namespace

// A marker counts in its own language only: a Latin "la" is the French article unless the
// sentence is Moroccan.
size_t repair_marker_at(const std::vector<Token>& t, size_t i, Lang lang) {
  return longest_at(t, i, lexicon::repair_markers(), lang, false);
}

bool after_repair_marker(const std::vector<Token>& t, size_t i, Lang lang) {
  size_t p = i;
  while (p > 0 && t[p - 1].kind == Token::Break) --p;
  for (size_t len = 1; len <= 4 && len <= p; ++len) {
    if (repair_marker_at(t, p - len, lang) == len) return true;
  }
  return false;
}

std::vector<Token> drop_fillers(const std::vector<Token>& t, Lang lang) {
  std::vector<Token> out;
  out.reserve(t.size());
  const size_t n = t.size();
  for (size_t i = 0; i < n;) {
    size_t len = longest_at(t, i, lexicon::fillers(), lang, true);
    if (!len) {
      // "like", "este", "bon": fillers only beside a number ("like 20 dollars", "20 este euros")
      size_t soft = longest_at(t, i, lexicon::soft_fillers(), lang, true);
      if (soft) {
        size_t before = out.size();
        while (before > 0 && weak_break(out[before - 1])) --before;
        size_t after = i + soft;
        while (after < n && weak_break(t[after])) ++after;
        bool beside_number = (before > 0 && number_like(out[before - 1])) ||
                             (after < n && number_like(t[after]));
        // set off by a pause at the start of the sentence or of a clause: "bon, café 3 euros"
        bool set_off = after > i + soft && (before == 0 || before < out.size() ||
                                             out[before - 1].kind == Token::Break);
        if (beside_number || set_off) len = soft;
      }
    }
    // "veinte, o sea, veinticinco", "20 dh ya3ni 25": between two numbers a filler that is also
    // a repair marker is the repair, read later
    if (len && i + len < n) {
      size_t after = i + len;
      while (after < n && weak_break(t[after])) ++after;
      bool number_before = false;
      for (size_t k = out.size(); k > 0 && k + 3 > out.size(); --k)
        number_before |= number_like(out[k - 1]);
      if (number_before && after < n && number_like(t[after]) &&
          longest_at(t, i, lexicon::repair_markers(), lang, true) == len)
        len = 0;
    }
    if (!len) {
      out.push_back(t[i++]);
      continue;
    }
    // the commas around a filler go with it: "twenty, um, euros" is "twenty euros"
    while (!out.empty() && weak_break(out.back())) out.pop_back();
    i += len;
    while (i < n && weak_break(t[i])) ++i;
  }
  return out;
}

namespace {

// The tokens [b, e) of an amount ending at p (inclusive): "20 euros", "$20", "20", "9 euros 99".
bool amount_ending_at(const std::vector<Token>& t, size_t p, size_t* b, long* currency) {
  *currency = -1;
  if (t[p].kind == Token::Currency && p > 0 && t[p - 1].kind == Token::Number) {
    *b = p - 1;
    *currency = static_cast<long>(p);
    return true;
  }
  if (t[p].kind == Token::Number) {
    if (p > 0 && t[p - 1].kind == Token::Currency) {
      *b = p - 1;
      *currency = static_cast<long>(p - 1);
    } else if (p > 1 && t[p - 1].kind == Token::Currency && t[p - 2].kind == Token::Number) {
      *b = p - 2;
      *currency = static_cast<long>(p - 1);
    } else {
      *b = p;
    }
    return true;
  }
  return false;
}

// A day said as a word or a date, ending at p (inclusive): its first token, or SIZE_MAX.
size_t day_ending_at(const std::vector<Token>& t, size_t p) {
  if (t[p].kind == Token::Date) return p;
  if (is_word(t[p]) && weekday_word(t[p].key) >= 0) return p;
  for (const auto& d : lexicon::relative_days()) {
    size_t len = d.words.size();
    if (p + 1 >= len && match_at(t, p + 1 - len, d.words)) return p + 1 - len;
  }
  return SIZE_MAX;
}

bool day_starting_at(const std::vector<Token>& t, size_t q) {
  if (t[q].kind == Token::Date) return true;
  if (is_word(t[q]) && weekday_word(t[q].key) >= 0) return true;
  for (const auto& d : lexicon::relative_days())
    if (match_at(t, q, d.words)) return true;
  for (const auto& m : lexicon::past_markers())
    if (is_word(t[q]) && t[q].key == m && q + 1 < t.size() && weekday_word(t[q + 1].key) >= 0)
      return true;
  return false;
}

bool thing_word(const Token& x, Lang lang) {
  if (!is_word(x)) return false;
  // "thé" folds to the English "the": a word written with an accent is no English function word
  if (is_function_word(x.key, lang) && x.lower == x.key) return false;
  if (in(lexicon::amount_cues(), x.key) || in(lexicon::wallet_words(), x.key)) return false;
  return !concept_of(x.key).empty();
}

// Whether the number at k ends its clause (the sentence ends, or a pause or a currency follows).
bool comma_free_clause_end(const std::vector<Token>& t, size_t k) {
  size_t e = k + 1;
  if (e < t.size() && t[e].kind == Token::Currency) ++e;
  return e >= t.size() || t[e].kind == Token::Break;
}

}  // namespace

std::vector<Token> apply_repairs(const std::vector<Token>& in_toks, Lang lang) {
  std::vector<Token> t = in_toks;
  for (size_t i = 1; i < t.size(); ++i) {
    // between two amounts a marker of any language is a repair ("20 dh la 25 dh" reads as French
    // by its "la"); between two days or things only one of the sentence's language
    const size_t len_any = longest_at(t, i, lexicon::repair_markers(), lang, true);
    if (!len_any) continue;
    const size_t len_own = repair_marker_at(t, i, lang);
    size_t len = len_any;
    // what was said before the marker, and what after it
    size_t p = i;
    while (p > 0 && t[p - 1].kind == Token::Break) --p;
    if (p == 0) continue;
    --p;
    const bool comma_before = p + 1 < i;
    size_t q = i + len;
    while (q < t.size() && t[q].kind == Token::Break) ++q;
    size_t lead = q;  // "it was", "c'est", "a", "el": a few function words before the new value
    while (lead < t.size() && lead < q + 3 && is_word(t[lead]) &&
           is_function_word(t[lead].key, lang) &&
           weekday_word(t[lead].key) < 0)
      ++lead;
    if (lead >= t.size()) continue;
    size_t b = 0;
    long cur = -1;
    // an amount for an amount: the old number (and its currency when the new one says none) goes
    const bool new_amount = t[lead].kind == Token::Number ||
                            (t[lead].kind == Token::Currency && lead + 1 < t.size() &&
                             t[lead + 1].kind == Token::Number);
    if (new_amount && amount_ending_at(t, p, &b, &cur)) {
      bool new_has_currency = t[lead].kind == Token::Currency ||
                              (lead + 1 < t.size() && t[lead + 1].kind == Token::Currency);
      std::vector<Token> out(t.begin(), t.begin() + static_cast<long>(b));
      size_t resume = out.size();
      out.insert(out.end(), t.begin() + static_cast<long>(lead), t.end());
      if (!new_has_currency && cur >= 0) {
        // "20 euros, no, 25": the currency stays with the new number
        out.insert(out.begin() + static_cast<long>(resume) + 1, t[static_cast<size_t>(cur)]);
      }
      t = std::move(out);
      i = resume;
      continue;
    }
    // the amount said a few words earlier: "je dois 50 euros à Sara, non, 60" - the new number
    // takes the old one's place, and the words between stay
    if (t[lead].kind == Token::Number && !comma_free_clause_end(t, lead)) {
      // nothing: a number followed by more words is a new item ("no, 60 for the taxi")
    } else if (t[lead].kind == Token::Number) {
      size_t back = p;
      size_t stop = p > 4 ? p - 4 : 0;
      while (back > stop && is_word(t[back])) --back;
      if (back < p && amount_ending_at(t, back, &b, &cur)) {
        size_t num = t[back].kind == Token::Number ? back : back - 1;
        bool new_currency = lead + 1 < t.size() && t[lead + 1].kind == Token::Currency;
        t[num] = t[lead];
        if (new_currency && cur >= 0) t[static_cast<size_t>(cur)] = t[lead + 1];
        t.erase(t.begin() + static_cast<long>(p) + 1,
                t.begin() + static_cast<long>(lead) + 1 + (new_currency && cur >= 0 ? 1 : 0));
        i = p;
        continue;
      }
    }
    // a currency for a currency: "20 euros, sorry, dollars"
    if (t[p].kind == Token::Currency && p > 0 && t[p - 1].kind == Token::Number &&
        t[q].kind == Token::Currency && !(q + 1 < t.size() && t[q + 1].kind == Token::Number)) {
      t.erase(t.begin() + static_cast<long>(p), t.begin() + static_cast<long>(q));
      i = p;
      continue;
    }
    if (!len_own) continue;
    if (len_own != len_any) {
      len = len_own;
      q = i + len;
      while (q < t.size() && t[q].kind == Token::Break) ++q;
      lead = q;
      while (lead < t.size() && lead < q + 3 && is_word(t[lead]) &&
             is_function_word(t[lead].key, lang) &&
             weekday_word(t[lead].key) < 0)
        ++lead;
      if (lead >= t.size()) continue;
    }
    // a day for a day: "on Monday, no, Tuesday", "hier, enfin avant-hier"
    // ("the day before yesterday" starts with its article)
    if (size_t d = day_ending_at(t, p); d != SIZE_MAX && day_starting_at(t, q)) lead = q;
    if (size_t d = day_ending_at(t, p); d != SIZE_MAX && day_starting_at(t, lead)) {
      t.erase(t.begin() + static_cast<long>(d), t.begin() + static_cast<long>(lead));
      i = d;
      continue;
    }
    // a thing for a thing: "a coffee, no, a tea"; a bare "no" between two words needs the pause
    // that sets it apart ("coffee no sugar" is a coffee)
    bool bare = len == 1 && t[i].key.size() <= 4 && !comma_before;
    auto article = [&](size_t k) {  // "un", "una", "a": read as the number one by now
      return (t[k].kind == Token::Number && t[k].from_words && t[k].value == 1) ||
             (is_word(t[k]) && in(lexicon::determiners(), t[k].key));
    };
    if (lead + 1 < t.size() && article(lead)) ++lead;
    if (!bare && thing_word(t[p], lang) && thing_word(t[lead], lang)) {
      size_t s = p;
      while (s > 0 && thing_word(t[s - 1], lang)) --s;
      while (s > 0 && article(s - 1)) --s;
      if (s > 0 && is_word(t[s - 1]) && t[s - 1].key == "a") --s;
      t.erase(t.begin() + static_cast<long>(s), t.begin() + static_cast<long>(q));
      i = s;
      continue;
    }
  }
  return t;
}

}  // namespace pennix::functions::detail
