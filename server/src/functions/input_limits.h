// The bounds every stored expense, debt and recurring payment keeps — the database's check
// constraints (supabase/migrations/20261216000300_input_limits.sql) and the interface's forms
// (ui/src/lib/limits.ts). What ai-process answers is held to them, so a voice save is never
// refused by the database for a value the review did not show as wrong.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pennix::functions::limits {

// 10^12: with two decimals 10^14 hundredths, exact in the interface's numbers (2^53).
inline constexpr double kMaxAmount = 1e12;
inline constexpr size_t kMaxItemChars = 200;       // item, debt description
inline constexpr size_t kMaxMerchantChars = 100;   // merchant, debt person
inline constexpr size_t kMaxNoteChars = 1000;
inline constexpr size_t kMaxTranscriptChars = 10000;
inline constexpr std::string_view kEarliestDate = "1900-01-01";
inline constexpr std::string_view kLatestDate = "2100-12-31";

// `text` cut to at most `max` characters (UTF-8 code points), never inside a character.
std::string truncate_chars(std::string_view text, size_t max);

// Whether `date` is a YYYY-MM-DD text inside [kEarliestDate, kLatestDate].
bool date_in_window(std::string_view date);

// Holds an ai-process answer ({"transcript", "expenses": [...]}) to the bounds: texts are cut,
// an amount that is not a number in (0, kMaxAmount] becomes 0 (the review then asks for one), a
// date outside the window becomes `today`, a due date outside it is dropped.
void hold_answer(nlohmann::json& answer, std::string_view today);

}  // namespace pennix::functions::limits
