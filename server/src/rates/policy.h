// Which rates of an answer may replace the stored ones. A rate is refused when it is not a
// positive finite number, lies outside the bounds any real currency has kept, or moved by more
// than a factor from the stored rate (a wrong basis or a slipped decimal point, not a market);
// a refused or missing currency keeps its stored rate. An answer with too many refusals (or
// nothing usable) is refused as a whole: its other rates are not trusted either.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rates/answer.h"

namespace pennix::rates {

struct Limits {
  double min_per_usd = 1e-3;  // the strongest currencies are worth about 3 dollars
  double max_per_usd = 1e7;   // the weakest about a millionth of a dollar
  double max_move = 5;        // against the stored rate, either way
  // The answer is refused when more than this share of its known currencies is refused.
  double max_refused_share = 0.25;
};

struct StoredRate {
  double per_usd = 0;
  std::string as_of;
};

struct Plan {
  std::string refusal;                                // not empty: nothing of the answer is stored
  std::vector<std::pair<std::string, double>> store;  // accepted rates, USD included
  std::vector<std::pair<std::string, std::string>> refused;  // code, why
  int unknown = 0;  // currencies the catalogue does not have, left aside
  int older = 0;    // currencies whose stored rate is from a later day, kept
};

// `catalogue`: the codes `exchange_rates` may hold; `today` bounds the answer's date.
Plan plan_update(const Snapshot& answer, const std::map<std::string, StoredRate>& stored,
                 const std::set<std::string>& catalogue, const std::string& today,
                 const Limits& limits = {});

}  // namespace pennix::rates
