// Debts in both directions and the person they are with ("I owe Sara", "Karim owes me").
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// Works by exclusion: a word passes as a name when nothing marks it as something else, so unknown
// words are accepted. Tokens another step has used are refused.
bool person_like(const Sentence& s, size_t k) {
  const Token& x = s.t[k];
  if (!is_word(x) || s.used[k]) return false;
  if (is_function_word(x.key, s.lang)) return false;
  if (in(lexicon::amount_cues(), x.key) || in(lexicon::cents_words(), x.key)) return false;
  // A thing is not a person, but the lexical resources' nouns take in given names: only the
  // hand-written things count here.
  if (lexicon::concepts().count(x.key) && !lexicon::generated_concept(x.key)) return false;
  // Words inside longer debt phrases are not refused here.
  for (const auto& p : lexicon::debt_phrases()) {
    if (p.words.size() == 1 && p.words[0] == x.key) return false;
  }
  return true;
}

// Records a mention for each phrase found, with or without a person; build_item then compares
// person_b with person_e to tell which.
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
      auto take_after = [&]() {
        for (size_t k = i + len; k < n && k < i + len + 7; ++k) {
          if (clause_break(s.t[k]) && s.t[k].strong) break;
          if (person_like(s, k)) {
            size_t e = k + 1;
            // The first word may be in lower case, but further words need a capital to join the
            // name.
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
      auto take_before = [&]() {
        size_t k = i;
        // Steps over the pronoun between the name and the verb, as in "Karim m'...".
        while (k > 0 && is_word(s.t[k - 1]) && (s.t[k - 1].key == "me" || s.t[k - 1].key == "m'"))
          --k;
        // Just the word directly before is tried; there is no wider search on this side.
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
      // In "owes me" and "lent me" the other person is the subject and usually comes first. In the
      // other kinds the speaker is the subject, so the name is sought after the phrase.
      if (p.value == 3 || p.value == 4) {
        if (!take_before()) take_after();
      } else {
        take_after();
      }
      s.debts.push_back(d);
      // Marking the phrase and the name keeps both out of the item's description.
      for (size_t k = d.b; k < d.e; ++k) s.used[k] = 1;
      for (size_t k = d.person_b; k < d.person_e; ++k) s.used[k] = 1;
      i += len - 1;
      break;
    }
  }
}

}  // namespace pennix::functions::detail
