/*
 * Decides, from its arguments alone, which rates of an answer may be stored. Each rate is checked
 * against the catalogue, then against the day of the stored rate, then for plausibility, and ends
 * in the store list, the refused list or a counter. The tallies are then weighed to accept or
 * refuse the answer as a whole, and a refusal empties the store list.
 */
#include "rates/policy.h"

#include <cmath>
#include <cstdio>

namespace pennix::rates {

namespace {

std::string shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

Plan plan_update(const Snapshot& answer, const std::map<std::string, StoredRate>& stored,
                 const std::set<std::string>& catalogue, const std::string& today,
                 const Limits& limits) {
  Plan plan;
  // A day ahead is a source in an earlier time zone than ours; further is a wrong date.
  if (answer.as_of > add_days(today, 1)) {
    plan.refusal = "the answer is dated " + answer.as_of + ", after today";
    return plan;
  }
  int checked = 0;
  for (const auto& [code, rate] : answer.per_usd) {
    if (!catalogue.count(code)) {
      ++plan.unknown;
      continue;
    }
    ++checked;
    const auto old = stored.find(code);
    // Days written YYYY-MM-DD sort correctly as plain strings. An equal day goes on, so an answer
    // can be applied again on the same day.
    if (old != stored.end() && old->second.as_of > answer.as_of) {
      ++plan.older;
      continue;
    }
    std::string why;
    // Must come before the bounds: NaN compares false with both limits and would pass them.
    if (!std::isfinite(rate) || rate <= 0) {
      why = "not a positive number (" + shown(rate) + ")";
    } else if (rate < limits.min_per_usd || rate > limits.max_per_usd) {
      why = "outside the bounds of any currency (" + shown(rate) + " per USD)";
    } else if (old != stored.end() && old->second.per_usd > 0) {
      // With the default max_move of 5, a stored 0.9 admits new rates from 0.18 to 4.5. A currency
      // with no positive stored rate skips this test.
      const double factor = rate / old->second.per_usd;
      if (factor > limits.max_move || factor < 1 / limits.max_move)
        why = "moved from " + shown(old->second.per_usd) + " to " + shown(rate) + " per USD";
    }
    if (why.empty())
      plan.store.emplace_back(code, rate);
    else
      plan.refused.emplace_back(code, why);
  }
  if (checked == 0) {
    plan.refusal = "no currency of the answer is in the catalogue";
  } else if (plan.store.empty() && plan.refused.empty()) {
    // Every rate is older than the stored one: nothing to do, and nothing wrong.
  } else if (plan.store.empty()) {
    plan.refusal = "every rate of the answer was refused";
  } else if (static_cast<double>(plan.refused.size()) >
             limits.max_refused_share * static_cast<double>(checked)) {
    // With the default share of 0.25, 2 refusals among 8 checked rates pass and 3 do not. Rates
    // skipped as older count among the checked.
    plan.refusal = std::to_string(plan.refused.size()) + " of " + std::to_string(checked) +
                   " rates were refused";
  }
  if (!plan.refusal.empty()) {
    plan.store.clear();
    return plan;
  }
  if (!plan.store.empty()) plan.store.emplace_back("USD", 1.0);
  return plan;
}

}  // namespace pennix::rates
