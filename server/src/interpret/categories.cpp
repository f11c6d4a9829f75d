// Categories: the user's category whose names, descriptions and concepts best fit the words of
// an item.
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// Reduces a word to the form in which names, descriptions and spoken words are compared, so both
// sides of a comparison must pass through it. Sizes are in bytes, and an Arabic letter takes two
// in UTF-8: the article or the plural ending goes only if more than four bytes remain.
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
  // Short words keep their final s: "taxis" becomes "taxi", but "bus" stays.
  if (k.size() > 3 && k.back() == 's') k.pop_back();
  return k;
}

// Unequal stems match when they share at least five leading bytes and the shorter one has at most
// two bytes beyond them. "grocery" and "grocerie" share six of seven and match; "transport" and
// "transfer" share five of eight and do not. The tail of the longer stem is not limited.
bool stems_match(const std::string& a, const std::string& b) {
  if (a == b) return a.size() >= 2;
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  size_t shorter = std::min(a.size(), b.size());
  return p >= 5 && p + 2 >= shorter && shorter >= 5;
}

// The forms of a word with Arabic attached particles and article taken off, the word first:
// "بالطاكسي" -> "بالطاكسي", "الطاكسي", "طاكسي".
std::vector<std::string> bare_forms(const std::string& key, bool article) {
  std::vector<std::string> out{key};
  if (!text::has_arabic(key)) return out;
  static const std::string prefixes[] = {"\xD9\x88", "\xD8\xA8", "\xD9\x81",
                                         "\xD9\x84"};  // و ب ف ل
  static const std::string al = "\xD8\xA7\xD9\x84";    // ال
  std::string k = key;
  // Two rounds allow for two stacked particles, one taken off per round. Each shorter form is
  // added after the longer ones, so a lookup that goes through the list in order tries the fullest
  // form first.
  for (int round = 0; round < 2; ++round) {
    for (const auto& p : prefixes) {
      if (k.size() > p.size() + 4 && k.compare(0, p.size(), p) == 0) {
        k = k.substr(p.size());
        out.push_back(k);
        break;
      }
    }
  }
  // `n` is fixed before the loop, so forms added here are not stripped again.
  for (size_t i = 0, n = article ? out.size() : 0; i < n; ++i) {
    if (out[i].size() > al.size() + 4 && out[i].compare(0, al.size(), al) == 0)
      out.push_back(out[i].substr(al.size()));
    else if (out[i].size() > 6 && out[i].compare(0, 2, "\xD9\x84") == 0)  // لل -> ل
      out.push_back(out[i].substr(2));
  }
  return out;
}

// Looks the word up from the closest form to the loosest, and the first hit wins: the word itself,
// without its waw, its stem, its bare forms, then as an activity noun and last as a merchant. An
// empty result means no concept is known.
std::string concept_of(const std::string& key) {
  const auto& c = lexicon::concepts();
  for (const std::string& k : {key, strip_waw(key), stem(key)}) {
    auto it = c.find(k);
    if (it != c.end()) return it->second;
  }
  for (const auto& k : bare_forms(key, true)) {
    auto it = c.find(k);
    if (it != c.end()) return it->second;
  }
  const auto& a = lexicon::activity_nouns();
  auto it = a.find(key);
  if (it != a.end()) {
    // An activity noun leads to another word, which is folded to look like a key of the concept
    // table. If that word has no concept, the merchants are still tried.
    auto it2 = c.find(text::fold(it->second));
    if (it2 != c.end()) return it2->second;
  }
  const auto& m = lexicon::merchants();
  auto im = m.find(key);
  if (im != m.end()) return im->second.topic;
  return {};
}

// Moves known phrases out of `words` and adds their topics to `concepts`, so the words of a phrase
// are not scored again one by one. `words` must already be free of function words, or the filtered
// phrases will not line up with it.
void take_phrase_concepts(std::vector<std::string>& words, std::vector<std::string>& concepts) {
  // the phrases' words as the words of an item are kept: function words left out
  static const auto phrases = [] {
    std::vector<std::pair<std::vector<std::string>, std::string>> out;
    for (const auto& [p, topic] : lexicon::concept_phrases()) {
      std::vector<std::string> kept;
      for (const auto& w : p) {
        if (!is_function_word(w, Lang::Any)) kept.push_back(w);
      }
      // A phrase reduced to one word is dropped, as it would otherwise claim that word wherever it
      // stands.
      if (kept.size() > 1) out.push_back({kept, topic});
    }
    return out;
  }();
  for (size_t i = 0; i < words.size(); ++i) {
    for (const auto& [p, topic] : phrases) {
      if (i + p.size() > words.size() ||
          !std::equal(p.begin(), p.end(), words.begin() + static_cast<long>(i)))
        continue;
      concepts.push_back(topic);
      words.erase(words.begin() + static_cast<long>(i),
                  words.begin() + static_cast<long>(i + p.size()));
      // The next word has moved into position `i`, so that position is read again. At 0 the
      // unsigned index wraps and the loop's increment brings it back to 0. The break is needed
      // because `i` is no longer valid for the other phrases.
      --i;
      break;
    }
  }
}

namespace {

// How near a word's concept is to the concepts of a category's name: the same concept, one the
// other belongs to ("coffee" and a category named Food), or two of one family ("coffee" and
// Groceries, both food).
double concept_fit(const std::string& cc, const std::set<std::string>& of_category) {
  if (of_category.count(cc)) return 1.0;
  const auto& parents = lexicon::topic_parents();
  auto parent = [&](const std::string& t) {
    auto it = parents.find(t);
    return it == parents.end() ? std::string() : it->second;
  };
  // Only direct parents are compared. The checks for an empty parent keep two concepts without one
  // from counting as a family.
  std::string p = parent(cc);
  double fit = 0;
  for (const auto& c : of_category) {
    std::string pc = parent(c);
    if ((!p.empty() && p == c) || (!pc.empty() && pc == cc))
      fit = std::max(fit, 0.7);
    else if (!p.empty() && p == pc)
      fit = std::max(fit, 0.3);
  }
  return fit;
}

}  // namespace

// The result has one entry per category in the order of `ctx.categories`; pick_category uses the
// same index for both.
std::vector<CategoryWords> category_words(const InterpretContext& ctx) {
  std::vector<CategoryWords> out;
  for (const auto& c : ctx.categories) {
    CategoryWords w;
    auto take = [&](const std::string& textv, std::vector<std::string>& stems,
                    std::set<std::string>& concepts, bool name) {
      for (const auto& t : text::tokenize(textv, {})) {
        if (!is_word(t) || is_function_word(t.key, Lang::Any)) continue;
        stems.push_back(stem(t.key));
        std::string cc;
        // Concepts special to names are looked up first and apply to names alone; a description
        // word goes straight to concept_of.
        if (auto it = lexicon::name_concepts().find(t.key);
            name && it != lexicon::name_concepts().end())
          cc = it->second;
        else
          cc = concept_of(t.key);
        if (!cc.empty()) concepts.insert(cc);
      }
    };
    for (const auto& n : c.names) take(n, w.name_stems, w.name_concepts, true);
    take(c.description, w.desc_stems, w.desc_concepts, false);
    out.push_back(std::move(w));
  }
  return out;
}

// Adds up a score per category and returns the id of the best, or an empty string when nothing
// fits. `cw` must come from category_words on the same `ctx`. Each word counts once per category,
// by its strongest kind of match: 3 for a word of the name, 2 for a word of the description, else
// at most 1.5 for its concept.
std::string pick_category(const std::vector<std::string>& words,
                          const std::vector<std::string>& extra_concepts,
                          const InterpretContext& ctx, const std::vector<CategoryWords>& cw) {
  double best = 0;
  size_t best_i = 0;
  for (size_t c = 0; c < cw.size(); ++c) {
    double score = 0;
    auto concept_score = [&](const std::string& cc) {
      // The better of the two counts, not their sum. A name holding the concept's parent gives 1.5
      // * 0.7 = 1.05, just above the 1.0 of a description holding the concept itself.
      return std::max(1.5 * concept_fit(cc, cw[c].name_concepts),
                      1.0 * concept_fit(cc, cw[c].desc_concepts));
    };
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
      if (!cc.empty()) score += concept_score(cc);
    }
    for (const auto& cc : extra_concepts) score += concept_score(cc);
    // Strictly greater, so on a tie the category listed first stays.
    if (score > best) {
      best = score;
      best_i = c;
    }
  }
  // The test also protects the index when there are no categories.
  return best > 0 ? ctx.categories[best_i].id : std::string();
}

}  // namespace pennix::functions::detail
