#include "speech_choice.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace pennix::functions {

namespace {

std::set<std::string> lower_words(const std::string& s) {
  std::set<std::string> out;
  std::string w;
  for (unsigned char c : s + " ") {
    if (std::isalnum(c) || c == '\'') {
      w += static_cast<char>(std::tolower(c));
    } else if (!w.empty()) {
      out.insert(w);
      w.clear();
    }
  }
  return out;
}

}  // namespace

Reading read_hypothesis(const std::string& text, const InterpretContext& ctx) {
  Reading r;
  const auto said = lower_words(text);
  for (const auto& it : interpret_transcript(text, ctx)) {
    // What it was for is said when the item's description holds a word of the hypothesis: the
    // interpreter names an item of which nothing is said with a label of its own.
    bool thing = !it.category.empty();
    for (const auto& w : lower_words(it.item)) thing |= said.count(w) > 0;
    const bool amount = it.amount > 0, currency = !it.currency.empty();
    if (amount && currency && thing)
      ++r.complete;
    else
      ++r.incomplete;
  }
  return r;
}

bool reads_better(const Reading& a, const Reading& b) {
  if (a.complete != b.complete) return a.complete > b.complete;
  return a.incomplete < b.incomplete;
}

size_t choose_hypothesis(const std::vector<Hypothesis>& hyps, const InterpretContext& ctx) {
  if (hyps.empty()) return 0;
  int32_t best_score = hyps[0].score;
  for (const auto& h : hyps) best_score = std::max(best_score, h.score);
  size_t chosen = hyps.size();
  Reading chosen_reading;
  for (size_t i = 0; i < hyps.size(); ++i) {
    if (static_cast<int64_t>(best_score) - hyps[i].score > kHypothesisScoreMargin) continue;
    Reading r = read_hypothesis(hyps[i].text, ctx);
    if (chosen == hyps.size() || reads_better(r, chosen_reading) ||
        (!reads_better(chosen_reading, r) && hyps[i].score > hyps[chosen].score)) {
      chosen = i;
      chosen_reading = r;
    }
  }
  return chosen == hyps.size() ? 0 : chosen;
}

InterpretContext listening_context(const std::vector<std::string>& currency_words,
                                   const std::vector<std::string>& request_words) {
  InterpretContext ctx;
  ctx.language = "en";
  ctx.today = {2000, 1, 1};  // dates do not count towards a reading
  int n = 0;
  for (const auto& w : currency_words) {
    // codes of no real currency, so no built-in form of a real one joins in
    std::string code = std::to_string(10 + n++);
    code.insert(code.begin(), 'Q');
    ctx.currencies.push_back({code, "", w, {w}, false});
  }
  n = 0;
  for (const auto& w : request_words) {
    std::string id = std::to_string(n++);
    id.insert(id.begin(), 'c');
    ctx.categories.push_back({id, {w}, ""});
  }
  return ctx;
}

}  // namespace pennix::functions
