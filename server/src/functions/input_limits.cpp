/*
 * Brings the texts, amounts and dates of a JSON answer inside fixed bounds, changing it in place.
 * hold_answer walks the answer, shortens its texts through cut and truncate_chars, and tests its
 * dates with date_in_window. An answer or entry that is not an object is left as it is, and a
 * missing field is not added.
 */
#include "input_limits.h"

#include <cmath>

namespace pennix::functions::limits {

std::string truncate_chars(std::string_view text, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte (10xxxxxx).
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut falls on the first byte of the character after the last one kept: with max 1, "éa"
      // is cut at byte 2, so both bytes of "é" stay.
      if (chars == max) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

bool date_in_window(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (date[i] < '0' || date[i] > '9') return false;
  const int month = (date[5] - '0') * 10 + (date[6] - '0');
  const int day = (date[8] - '0') * 10 + (date[9] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // Two texts of the shape checked above sort in calendar order, so comparing them as text
  // compares the dates.
  return date >= kEarliestDate && date <= kLatestDate;
}

namespace {

void cut(nlohmann::json& o, const char* key, size_t max) {
  auto it = o.find(key);
  if (it != o.end() && it->is_string()) *it = truncate_chars(it->get_ref<const std::string&>(), max);
}

}  // namespace

void hold_answer(nlohmann::json& answer, std::string_view today) {
  if (!answer.is_object()) return;
  cut(answer, "transcript", kMaxTranscriptChars);
  auto items = answer.find("expenses");
  if (items == answer.end() || !items->is_array()) return;
  for (auto& o : *items) {
    if (!o.is_object()) continue;
    if (auto a = o.find("amount"); a != o.end()) {
      // NAN stands in for a value that is not a number, so the finite test below turns it into 0
      // as well.
      const double v = a->is_number() ? a->get<double>() : NAN;
      if (!std::isfinite(v) || v <= 0 || v > kMaxAmount) *a = 0;
    }
    cut(o, "item", kMaxItemChars);
    cut(o, "merchant", kMaxMerchantChars);
    cut(o, "note", kMaxNoteChars);
    if (auto d = o.find("date"); d != o.end() && (!d->is_string() || !date_in_window(d->get_ref<const std::string&>())))
      *d = std::string(today);
    if (auto d = o.find("due_date"); d != o.end() && (!d->is_string() || !date_in_window(d->get_ref<const std::string&>())))
      o.erase(d);
  }
}

}  // namespace pennix::functions::limits
