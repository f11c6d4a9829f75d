// Items: splits a sentence into one segment per amount and builds each item from its segment
// (description, merchant, category, wallet, date, recurrence, debt).
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// A sentence whose language was not recognised falls to the default and gets English, as in the
// label functions below.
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

// The connecting word and its trailing space are added only when there is a person to follow them.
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
  // Each run is a list of token indexes. Links wait in pending until a content word follows, so
  // "lunch with Thomas" keeps its "with" while "lunch with" at the end of a segment gives just
  // "lunch".
  std::vector<std::vector<size_t>> runs;
  std::vector<size_t> run, pending;
  auto end_run = [&] {
    if (!run.empty()) runs.push_back(run);
    run.clear();
    pending.clear();
  };
  for (size_t k = sb; k < se; ++k) {
    const Token& x = s.t[k];
    // A date, a debt phrase or anything else already used closes the run, so words on its two
    // sides are not joined.
    if (s.used[k] || x.kind == Token::Currency || x.kind == Token::Break || x.kind == Token::Date) {
      end_run();
      continue;
    }
    if (x.kind == Token::Number) {
      // A number before the first word, or after a link, is passed over without closing the run;
      // one straight after a content word closes it.
      if (run.empty() || !pending.empty())
        continue;  // a quantity: "two tickets", "et un croissant"
      end_run();
      continue;
    }
    const std::string& key = x.key;
    // The word sets are asked about the word without its glued "and"; waw remembers that it was
    // there.
    std::string bare = strip_waw(key);
    bool waw = bare != key;
    // Tested before the stopword sets, so an activity counts as content even if one of them lists
    // it too.
    if (lexicon::activity_nouns().count(bare)) {
      if (waw && !run.empty()) pending.push_back(k);
      run.insert(run.end(), pending.begin(), pending.end());
      pending.clear();
      run.push_back(k);
      continue;
    }
    // "a" is an article in English but a verb or preposition in French and Spanish, hence the
    // language test.
    bool is_det = in(lexicon::determiners(), bare) || (s.lang == Lang::En && bare == "a");
    bool is_link = in(lexicon::run_links(), bare);
    bool is_breaker = in(lexicon::run_breakers(), bare) && !is_det;
    bool stop = in(lexicon::stopwords(), bare) || in(lexicon::amount_cues(), bare) ||
                in(lexicon::cents_words(), bare) || in(lexicon::wallet_words(), bare);
    if (is_link && !waw) {
      // A link with no run open is dropped, so a description does not start with one.
      if (!run.empty()) pending.push_back(k);
      continue;
    }
    if (is_det) {
      // After a link the article is left out and the run goes on: "lunch with the team" becomes
      // "lunch with team". Straight after a content word it starts something new and closes the
      // run.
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
      // With no run open, the word carrying the glued "and" starts one.
      if (waw && !stop && !is_breaker) run.push_back(k);
      continue;
    }
    run.insert(run.end(), pending.begin(), pending.end());
    pending.clear();
    run.push_back(k);
  }
  // Closes a run that reaches the end of the segment; links still pending are dropped.
  end_run();
  return runs;
}

// Uses the words as they were said, except that an activity is replaced by its noun from the
// lexicon. Only the first letter of the whole is capitalised.
std::string render_run(const Sentence& s, const std::vector<size_t>& run) {
  std::string out;
  for (size_t idx = 0; idx < run.size(); ++idx) {
    const Token& x = s.t[run[idx]];
    std::string w = x.text;
    auto it = lexicon::activity_nouns().find(strip_waw(x.key));
    if (it != lexicon::activity_nouns().end()) w = it->second;
    // No space follows an apostrophe, so "l'" and "eau" give "l'eau". The typographic apostrophe
    // is three bytes in UTF-8, which is why the end of the string is compared.
    if (!out.empty() && out.back() != '\'' &&
        !(out.size() >= 3 && out.compare(out.size() - 3, 3, "\xE2\x80\x99") == 0))
      out += ' ';
    out += w;
  }
  return text::capitalize_first(out);
}

// A half-open range of tokens. The pointer leads into the sentence's amounts, so that vector must
// stay alive and unchanged while segments are in use.
struct Segment {
  size_t b, e;
  const Amount* amount;
};

// The order matters: a debt may replace the merchant and clear the recurrence found before it, and
// the description is built last because it depends on the final merchant. With single set,
// recurrence and debt are taken without checking where in the sentence they stand.
DetectedItem build_item(const Sentence& s, const Segment& seg, const InterpretContext& ctx,
                        const std::vector<CategoryWords>& cw, bool single) {
  DetectedItem it;
  it.amount = std::round(seg.amount->value * 100) / 100;
  it.currency = seg.amount->code;
  // A mention belongs to the segment only when it lies wholly within it.
  auto inside = [&](size_t b, size_t e) { return b >= seg.b && e <= seg.e; };
  // date: this segment's, else the sentence's, else today
  const DateMention* spend = nullptr;
  const DateMention* due = nullptr;
  for (const auto& d : s.dates) {
    if (!inside(d.b, d.e)) continue;
    if (d.role == DateMention::Spend && !spend) spend = &d;
    if (d.role == DateMention::Due && !due) due = &d;
  }
  // The first spending date in the sentence serves segments that have none, so one "yesterday"
  // covers several items. Due dates get no such fallback.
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
  // The first wallet named in the sentence likewise serves the segments that name none.
  if (it.wallet.empty() && !s.wallets.empty())
    it.wallet = ctx.wallets[s.wallets.front().wallet].name;

  // merchant: a known name, a dictionary word, or a capitalised name after "at"/"chez"/"en"/"من"
  std::string merchant_key;
  bool service = false;
  std::vector<std::string> extra_concepts;
  // The leftmost match wins, and at each word the known merchants are tried before the user's
  // dictionary. merchant_key keeps the token's key so that the description can recognise the name
  // again.
  for (size_t k = seg.b; k < seg.e && it.merchant.empty(); ++k) {
    if (!is_word(s.t[k])) continue;
    auto m = lexicon::merchants().find(strip_waw(s.t[k].key));
    if (m != lexicon::merchants().end()) {
      // An Arabic name is shown as it was said, less its glued "and"; others take the spelling of
      // the word file.
      it.merchant = text::has_arabic(s.t[k].text) ? strip_waw(s.t[k].text) : m->second.name;
      merchant_key = s.t[k].key;
      service = m->second.service;
      extra_concepts.push_back(m->second.topic);
      break;
    }
    for (const auto& d : ctx.dictionary) {
      // Both sides are compared in folded form, but the user's own spelling is what goes into the
      // item.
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
      // The name must be free, so a capitalised weekday already taken as a date is not a merchant.
      // One word is taken.
      if (is_word(y) && !s.used[k + 1] && text::starts_upper(y.text) && content_word(s, k + 1)) {
        it.merchant = y.text;
        merchant_key = y.key;
        break;
      }
    }
  }
  // category words: the segment's content words
  std::vector<std::string> words;
  for (size_t k = seg.b; k < seg.e; ++k) {
    if (is_word(s.t[k]) && !is_function_word(s.t[k].key, s.lang)) words.push_back(s.t[k].key);
  }
  // idioms give a label and a topic
  std::string idiom_label;
  for (size_t k = seg.b; k < seg.e && idiom_label.empty(); ++k) {
    for (const auto& idm : lexicon::idioms()) {
      // match_at looks at the whole sentence, so the end is checked to keep an idiom from reaching
      // into the next segment.
      if (match_at(s.t, k, idm.words) && k + idm.words.size() <= seg.e) {
        idiom_label = label_for(idm, s.lang);
        extra_concepts.push_back(idm.topic);
        break;
      }
    }
  }
  take_phrase_concepts(words, extra_concepts);
  it.category = pick_category(words, extra_concepts, ctx, cw);

  if (debt) {
    it.is_debt = true;
    it.debt_direction = debt->kind == 1 || debt->kind == 4   ? "owed_by_me"
                        : debt->kind == 2 || debt->kind == 3 ? "owed_to_me"
                                                             : "";
    it.is_recurring = false;
    it.frequency.clear();
    if (debt->person_e > debt->person_b) {
      std::string p;
      for (size_t k = debt->person_b; k < debt->person_e; ++k) {
        if (!p.empty()) p += ' ';
        p += text::capitalize_first(strip_waw(s.t[k].text));
      }
      // The person takes the place of any merchant found above. merchant_key is left alone, so a
      // run holding just that merchant is still kept out of the description.
      it.merchant = p;
    }
    if (due) it.due_date = due->date.iso();
  }

  // description
  auto runs = description_runs(s, seg.b, seg.e);
  // True when every word of the run is the merchant's name, ignoring a glued "and". An empty key
  // means no merchant was found, and then no run qualifies.
  auto merchant_only = [&](const std::vector<size_t>& r) {
    for (size_t k : r) {
      if (s.t[k].key != merchant_key && strip_waw(s.t[k].key) != strip_waw(merchant_key))
        return false;
    }
    return !merchant_key.empty();
  };
  std::string desc;
  bool has_merchant_run = false;
  // All runs are checked first, because the ride label depends on the merchant standing alone
  // somewhere in the segment.
  for (const auto& r : runs) has_merchant_run |= merchant_only(r);
  if (!idiom_label.empty()) {
    desc = idiom_label;
  } else if (service && has_merchant_run && !it.is_debt) {
    desc = ride_label(s.lang) + " " + it.merchant;
  } else {
    // Otherwise the first run that says more than the merchant's name becomes the description.
    for (const auto& r : runs) {
      if (merchant_only(r)) continue;
      desc = render_run(s, r);
      break;
    }
  }
  // With no words to go on, a debt is named after its person, an expense after its merchant, and
  // failing both a general label is used.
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
    // The merchant is added unless the description already contains it: "Lunch" becomes "Lunch at"
    // and the name.
    desc += std::string(" ") + merchant_preposition(s.lang) + " " + it.merchant;
  }
  it.item = desc;
  return it;
}

// A weak break does not count here; items_of uses it as its second choice. The glued "and"
// separates items only in Arabic.
bool separator_at(const Sentence& s, size_t k) {
  const Token& x = s.t[k];
  if (x.kind == Token::Break) return x.strong;
  if (!is_word(x)) return false;
  return in(lexicon::item_separators(), x.key) || (s.lang == Lang::Ar && has_waw(x));
}

// Without an amount there is no item, so the list is empty. Segments touch without gaps, from the
// first token to the last, so each token belongs to exactly one.
std::vector<DetectedItem> items_of(const Sentence& s, const InterpretContext& ctx) {
  std::vector<DetectedItem> out;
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
      // The cut between two amounts falls at the first separator, else at the first weak break,
      // else right after the earlier amount, which gives the words between to the later one. If an
      // amount ends at token 4 and a separator stands at 6, the segment ends before 6 and the
      // separator opens the next.
      end = strong != SIZE_MAX ? strong : weak != SIZE_MAX ? weak : from;
      if (end < s.amounts[a].e) end = s.amounts[a].e;
    }
    segs.push_back({start, end, &s.amounts[a]});
    start = end;
  }
  // Worked out once and shared by all segments, since it depends on the context alone.
  auto cw = category_words(ctx);
  for (const auto& seg : segs) out.push_back(build_item(s, seg, ctx, cw, segs.size() == 1));
  return out;
}

}  // namespace pennix::functions::detail

namespace pennix::functions {

// Items come out in the order of the amounts in the sentence.
std::vector<DetectedItem> interpret_transcript(std::string_view transcript,
                                               const InterpretContext& ctx) {
  detail::Sentence s = detail::read_sentence(transcript, ctx);
  return detail::items_of(s, ctx);
}

}  // namespace pennix::functions
namespace pennix::functions::detail {}  // namespace pennix::functions::detail
