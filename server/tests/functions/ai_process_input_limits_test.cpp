// What ai-process answers stays inside the bounds the database checks: a table of answers the
// interpreter or a chat endpoint could give, and what the client receives.
#include <gtest/gtest.h>

#include "input_limits.h"

namespace pennix::functions::limits {
namespace {

using nlohmann::json;

// Checks the helpers that keep an ai-process answer within bounds: truncate_chars shortens text,
// date_in_window accepts or rejects a date string, and hold_answer applies such limits to a whole
// JSON answer in place. Each test goes through its own short list of inputs and shares no state
// with the others, so a new bound needs only a new row. Here the limit is five characters.
TEST(AiProcessLimits, TruncatesByCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"abcdef", "abcde"},
      {"ééééééé", "ééééé"},               // two bytes each, never cut in half
      {"🧾🧾🧾🧾🧾🧾", "🧾🧾🧾🧾🧾"},  // four bytes each
      {"قهوةقهوة", "قهوةق"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(truncate_chars(in, 5), out) << in;
}

// Both ends of the window belong to it: 1900-01-01 and 2100-12-31 pass, the days just outside
// fail. The form is strict too, so "2026-1-01" is refused for its one-digit month.
TEST(AiProcessLimits, DateWindow) {
  const std::pair<const char*, bool> cases[] = {
      {"2026-12-16", true}, {"1900-01-01", true},  {"2100-12-31", true}, {"1899-12-31", false},
      {"2101-01-01", false}, {"2999-01-01", false}, {"2026-13-01", false}, {"2026-1-01", false},
      {"", false},           {"yesterday", false},
  };
  for (const auto& [date, in] : cases) EXPECT_EQ(date_in_window(date), in) << date;
}

TEST(AiProcessLimits, AnswerHeldToTheBounds) {
  struct Case {
    const char* name;
    json item;      // one item as produced
    json expected;  // the fields that change (others stay)
  };
  const std::string long_item(5000, 'x');
  const Case cases[] = {
      {"within bounds", {{"amount", 240}, {"item", "Groceries"}, {"date", "2026-12-15"}},
       {{"amount", 240}, {"item", "Groceries"}, {"date", "2026-12-15"}}},
      {"amount beyond 10^12", {{"amount", 1e20}}, {{"amount", 0}}},
      {"amount exactly 10^12", {{"amount", 1e12}}, {{"amount", 1e12}}},
      {"negative amount", {{"amount", -5}}, {{"amount", 0}}},
      {"amount not a number", {{"amount", "lots"}}, {{"amount", 0}}},
      {"long description", {{"item", long_item}}, {{"item", std::string(200, 'x')}}},
      {"long merchant", {{"merchant", std::string(150, 'm')}}, {{"merchant", std::string(100, 'm')}}},
      {"long note", {{"note", std::string(1500, 'n')}}, {{"note", std::string(1000, 'n')}}},
      {"date far ahead", {{"date", "2999-01-01"}}, {{"date", "2026-12-16"}}},
      {"date not a date", {{"date", "next week"}}, {{"date", "2026-12-16"}}},
      {"due date far ahead", {{"is_debt", true}, {"due_date", "3000-01-01"}}, {{"is_debt", true}}},
      {"due date inside", {{"is_debt", true}, {"due_date", "2027-01-31"}},
       {{"is_debt", true}, {"due_date", "2027-01-31"}}},
  };
  for (const auto& c : cases) {
    // Items carry only the fields under test, so comparing whole objects also shows that
    // hold_answer adds nothing that was absent.
    json answer = {{"transcript", std::string(12000, 't')}, {"expenses", json::array({c.item})}};
    // The date passed in replaces an expense date that is unreadable or outside the window, while
    // a due date outside it is removed. A bad amount becomes 0, and exactly 10^12 is kept.
    hold_answer(answer, "2026-12-16");
    EXPECT_EQ(answer["transcript"].get<std::string>().size(), kMaxTranscriptChars) << c.name;
    EXPECT_EQ(answer["expenses"][0], c.expected) << c.name;
  }
}

TEST(AiProcessLimits, MalformedAnswersAreLeftAlone) {
  for (json answer : {json(nullptr), json::array(), json{{"expenses", "none"}},
                      json{{"expenses", json::array({1, "two", nullptr})}}}) {
    // hold_answer works in place, so the copy has to be taken before the call.
    const json before = answer;
    hold_answer(answer, "2026-12-16");
    EXPECT_EQ(answer, before);
  }
}

}  // namespace
}  // namespace pennix::functions::limits
