// Reading a rates source's answer into units per US dollar, the basis of `exchange_rates`.
// Two formats are understood, told apart by their first character:
//   XML:  euro reference rates as central banks publish them daily,
//         <Cube time="YYYY-MM-DD"><Cube currency="USD" rate="1.0815"/>…</Cube>, rates per euro
//         (the day with the latest time is taken when there are several);
//   JSON: {"date":"YYYY-MM-DD","rates":{"EUR":0.92,…}} (an optional "base" must be "USD"), or
//         a bare map {"EUR":0.92,…} dated the day it is read; rates are units per US dollar.
// Reading checks the shape only; whether each rate is believable is the policy's to say.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pennix::rates {

struct Snapshot {
  std::string as_of;  // YYYY-MM-DD, the day the source says its rates are from
  // Units of each currency per US dollar, in the answer's order; USD itself is not listed.
  std::vector<std::pair<std::string, double>> per_usd;
};

// The snapshot, or why the answer as a whole cannot be used. `today` (YYYY-MM-DD, UTC) dates
// a bare JSON map.
std::variant<Snapshot, std::string> read_answer(std::string_view body, const std::string& today);

// Whether `text` is a real calendar day written YYYY-MM-DD.
bool is_calendar_day(std::string_view text);

// Today in UTC as YYYY-MM-DD, and the day `days` after a calendar day.
std::string utc_today();
std::string add_days(const std::string& day, int days);

}  // namespace pennix::rates
