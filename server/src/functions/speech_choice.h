// Choosing among the recogniser's best hypotheses the one the interpreter reads best.
//
// The decoder's first hypothesis is the likeliest word string for its models, which know
// sounds and word sequences but not what an expense needs. Its runners-up often differ in one
// word ("twenty two dollars" / "twenty to dollars", "for taxi" / "a taxi"), and the one that
// reads as whole items (an amount, its currency and what it was for) is the one a person said
// more often than not. So each hypothesis close to the best in decoder score is interpreted,
// and the one with the most complete items and the fewest fragments wins; the decoder's score
// breaks ties, so a hypothesis is only passed over for one that reads better.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter.h"

namespace pennix::functions {

struct Hypothesis {
  std::string text;
  int32_t score = 0;  // the decoder's path score (log scale, higher is likelier)
};

// How the interpreter reads one hypothesis.
struct Reading {
  int complete = 0;    // items with an amount, a currency and a thing or category
  int incomplete = 0;  // items the interpreter found with one of those missing
  bool operator==(const Reading&) const = default;
};

Reading read_hypothesis(const std::string& text, const InterpretContext& ctx);

// Whether `a` reads better than `b`: more complete items, then fewer fragments.
bool reads_better(const Reading& a, const Reading& b);

// Hypotheses whose score is this far below the best (about e^-x of its likelihood in the
// decoder's log base 1.0001) are not considered: past it, a reading that happens to be complete
// is more often a different sentence than a better hearing of the same one.
constexpr int32_t kHypothesisScoreMargin = 60000;

// The index in `hyps` (best decoder score first) of the hypothesis to keep; 0 when empty.
size_t choose_hypothesis(const std::vector<Hypothesis>& hyps, const InterpretContext& ctx);

// What the recogniser listens with when it reads hypotheses: the currencies it knows by name
// (each as a currency of its own, since only whether one is said matters here) and the
// request's own words as category names.
InterpretContext listening_context(const std::vector<std::string>& currency_words,
                                   const std::vector<std::string>& request_words);

}  // namespace pennix::functions
