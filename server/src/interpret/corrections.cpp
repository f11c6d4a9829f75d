// Spoken corrections applied to the items under review ("the second one was 12", "remove the
// taxi", "make it recurring").
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

namespace {

// Which items a correction talks about: "the second one", "the coffee", else none named.
std::vector<size_t> targets_of(const Sentence& s, const std::vector<DetectedItem>& items) {
  // Holds indexes into `items`, possibly repeated, so a caller that erases or pairs must first
  // remove duplicates.
  std::vector<size_t> out;
  const auto& pos = lexicon::position_words();
  for (size_t k = 0; k < s.t.size(); ++k) {
    const Token& x = s.t[k];
    if (is_word(x)) {
      auto it = pos.find(x.key);
      if (it != pos.end() && !items.empty()) {
        // Positions count from 1 and a negative one means the last item: with three items, 2 gives
        // index 1 and -1 gives index 2. A position past the end is ignored.
        size_t idx = it->second < 0 ? items.size() - 1 : static_cast<size_t>(it->second - 1);
        if (idx < items.size()) out.push_back(idx);
        continue;
      }
      // "item 2", "number 2", "l'article 2"
      if ((x.key == "item" || x.key == "number" || x.key == "article" || x.key == "numero" ||
           x.key == "elemento" || x.key == "expense") &&
          k + 1 < s.t.size() && s.t[k + 1].kind == Token::Number) {
        double v = s.t[k + 1].value;
        if (v >= 1 && v <= static_cast<double>(items.size()))
          out.push_back(static_cast<size_t>(v) - 1);
      }
    }
  }
  // A position outranks words: descriptions are searched only when no position or item number
  // fitted.
  if (!out.empty()) return out;
  // by a word of an item's description or merchant
  std::vector<std::string> words;
  // Removal words are left out so that the command itself cannot match an item's description.
  for (const auto& t : s.t) {
    if (is_word(t) && !is_function_word(t.key, s.lang) && !in(lexicon::removal_words(), t.key))
      words.push_back(stem(t.key));
  }
  // An item is added once at most, but several items can share the word: with two coffees listed,
  // "the coffee" targets both.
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
  // Follows the same rules as targets_of but yields a place in the sentence, which
  // apply_correction uses to pair items with amounts. `i` must be a valid index, so `items` is not
  // empty here.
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
      // A position word meant for another item is not also tried as a word of this one.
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

// The second lookup finds words written with an attached Arabic "and".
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
    // Skips the small words between the cue and the new text, so "it" in "call it lunch" does not
    // become part of the description.
    while (j < s.t.size() && is_word(s.t[j]) &&
           (is_function_word(s.t[j].key, s.lang) || in(lexicon::description_cues(), s.t[j].key) ||
            s.t[j].key == "is" || s.t[j].key == "est" || s.t[j].key == "es" ||
            s.t[j].key == "should" || s.t[j].key == "be" || s.t[j].key == "to" ||
            s.t[j].key == "as"))
      ++j;
    if (j >= s.t.size()) return {};
    size_t e = j;
    while (e < s.t.size() && !(s.t[e].kind == Token::Break && s.t[e].strong) && !s.used[e]) ++e;
    // Cut from the source by byte offsets, which keeps the spelling and spacing as given; `src`
    // must therefore be the very text `s` was read from.
    std::string out(src.substr(s.t[j].begin, s.t[e - 1].end - s.t[j].begin));
    while (!out.empty() && (out.back() == ',' || out.back() == ' ')) out.pop_back();
    return text::capitalize_first(out);
  }
  return {};
}

}  // namespace

}  // namespace pennix::functions::detail

namespace pennix::functions {

using namespace detail;

// Works on its own copy of the items and returns it. Removal and addition end the call at once;
// the steps after them run in turn, so one sentence can change several fields, such as the amount
// and the date. The targets are worked out once, before any change, and stay valid because the
// later steps neither add nor remove items.
std::vector<DetectedItem> apply_correction(std::string_view correction,
                                           std::vector<DetectedItem> items,
                                           const InterpretContext& ctx) {
  Sentence s = read_sentence(correction, ctx);
  auto targets = targets_of(s, items);

  // removal
  if (any_word(s, lexicon::removal_words())) {
    std::vector<size_t> drop = targets;
    // With a single item, a removal that names nothing means that one. With several items, an
    // unnamed removal deletes nothing.
    if (drop.empty() && items.size() == 1) drop.push_back(0);
    std::sort(drop.begin(), drop.end());
    drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
    // Erased from the highest index down, so the remaining indexes still point at the right items;
    // this is why `drop` is sorted and freed of duplicates first.
    for (size_t i = drop.size(); i-- > 0;) items.erase(items.begin() + static_cast<long>(drop[i]));
    return items;
  }

  // an added item: "add a coffee for 3 euros", "ajoute..." with its own amount
  if (any_word(s, lexicon::addition_words()) && !s.amounts.empty() && targets.empty()) {
    // Reached only when the sentence has an amount and names no listed item; otherwise an addition
    // word changes nothing here and the sentence is read as an edit.
    auto added = items_of(s, ctx);
    for (auto& a : added) items.push_back(a);
    return items;
  }

  // The steps below may fall back to index 0, which needs at least one item.
  if (items.empty()) return items;
  // Named items always win. When none is named, `true` means all items, used for currency alone,
  // wallet and date, and `false` means the first item, used for the other fields.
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
    // `a.b` is the index of the amount's first token; only a negation directly before it counts.
    // In "not 25 but 30", 25 is passed over and `said` ends at 30.
    bool negated = a.b > 0 && is_word(s.t[a.b - 1]) && in(lexicon::negations(), s.t[a.b - 1].key);
    if (!negated) said = &a;
  }
  std::vector<const Amount*> kept;
  // Keeps the usable amounts in spoken order for the pairing below, where `said` alone would give
  // just the last.
  for (const auto& a : s.amounts) {
    bool negated = a.b > 0 && is_word(s.t[a.b - 1]) && in(lexicon::negations(), s.t[a.b - 1].key);
    if (!negated) kept.push_back(&a);
  }
  auto set_amount = [&](size_t i, const Amount& a) {
    // Rounded to two decimals. An amount said without a currency leaves the item's currency as it
    // was.
    items[i].amount = std::round(a.value * 100) / 100;
    if (!a.code.empty()) items[i].currency = a.code;
  };
  // "twelve dollars for the coffee and thirty five for the taxi": as many named items as
  // amounts, so they pair in the order they are said.
  std::vector<std::pair<size_t, size_t>> named;  // (first mention, item)
  {
    std::vector<size_t> distinct = targets;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Duplicates are gone by now; an item counted twice would upset the comparison with the number
    // of amounts.
    for (size_t i : distinct) {
      size_t at = mention_of(s, items, i);
      if (at != std::string::npos) named.emplace_back(at, i);
    }
    std::sort(named.begin(), named.end());
  }
  // If the list holds the taxi at 0 and the coffee at 1, the sentence above sorts to coffee, taxi,
  // so 12 goes to index 1 and 35 to index 0. When the counts differ, no pairing is tried and the
  // last usable amount goes to all targets.
  if (named.size() >= 2 && named.size() == kept.size()) {
    for (size_t n = 0; n < named.size(); ++n) set_amount(named[n].second, *kept[n]);
  } else if (said) {
    for (size_t i : apply_to(false)) set_amount(i, *said);
  } else {
    // currency alone: "in dollars", "c'était en dirhams" (the one not negated)
    std::string code;
    // Also reached when each amount was negated. The last currency that is not negated wins, and
    // with no item named it applies to the whole list.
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
  // A new description leaves the other fields alone; the category does not follow from it here.
  if (!desc.empty()) {
    for (size_t i : apply_to(false)) items[i].item = desc;
  }

  // category: by name, or by keywords after "category"
  {
    auto cw = category_words(ctx);
    bool cue = any_word(s, lexicon::category_cues());
    std::string cat;
    // A category's full name anywhere in the sentence is enough, with no cue word needed. The
    // first match in the order of `ctx.categories` ends the search.
    for (size_t c = 0; c < ctx.categories.size() && cat.empty(); ++c) {
      for (const auto& name : ctx.categories[c].names) {
        auto nt = text::tokenize(name, {});
        std::vector<std::string> words;
        for (auto& t : nt) {
          if (is_word(t)) words.push_back(t.key);
        }
        // A name without any word token is skipped, as there is nothing to match.
        for (size_t k = 0; k < s.t.size() && !words.empty(); ++k) {
          if (match_at(s.t, k, words)) {
            cat = ctx.categories[c].id;
            break;
          }
        }
        if (!cat.empty()) break;
      }
    }
    // Guessing from keywords needs a category cue, and is left out when a description was given,
    // since the words then belong to that text. If pick_category finds nothing, the category stays
    // unchanged.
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
    // The last wallet mentioned wins. The item stores the wallet's name, whereas its category is
    // stored as an id.
    for (size_t i : apply_to(true)) items[i].wallet = ctx.wallets[s.wallets.back().wallet].name;
  }

  // date
  for (const auto& d : s.dates) {
    // The first spending date is taken; due dates wait for the debt step.
    if (d.role == DateMention::Spend) {
      for (size_t i : apply_to(true)) items[i].date = d.date.iso();
      break;
    }
  }

  // recurring
  bool negated = any_word(s, lexicon::negations());
  // A recognised recurrence comes first and holds even if the sentence has a negation elsewhere.
  // Then come the ways to say it is not recurring, and last a bare recurring word.
  if (!s.recurs.empty()) {
    for (size_t i : apply_to(false)) {
      items[i].is_recurring = true;
      // Within this function, marking an item recurring clears its debt flag, and marking it a
      // debt clears the recurring one.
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
      // A bare recurring word names no interval, so an existing frequency is kept and "monthly"
      // fills an empty one.
      if (items[i].frequency.empty()) items[i].frequency = "monthly";
    }
  }

  // debt
  if (!s.debts.empty() || any_word(s, lexicon::debt_words())) {
    // A negation cancels the debt only when just a debt word was found; a debt read with its
    // details stands. Cancelling clears the flag and leaves the merchant and due date in place.
    bool negated_debt = negated && s.debts.empty();
    for (size_t i : apply_to(false)) {
      items[i].is_debt = !negated_debt;
      if (!negated_debt) {
        items[i].is_recurring = false;
        for (const auto& d : s.debts) {
          // `person_e` is exclusive, so equal bounds mean no person was named. The person's words
          // are capitalised, joined with spaces and stored as the merchant; with several debts the
          // last named person stays.
          if (d.person_e > d.person_b) {
            std::string p;
            for (size_t k = d.person_b; k < d.person_e; ++k) {
              if (!p.empty()) p += ' ';
              p += text::capitalize_first(strip_waw(s.t[k].text));
            }
            items[i].merchant = p;
          }
        }
        for (const auto& d : s.dates) {
          // With several due dates the last one stays, unlike the spending date, where the first
          // is taken.
          if (d.role == DateMention::Due) items[i].due_date = d.date.iso();
        }
      }
    }
  }
  return items;
}

}  // namespace pennix::functions
namespace pennix::functions::detail {}  // namespace pennix::functions::detail
