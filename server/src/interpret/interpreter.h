// The backend's own interpreter of spoken expense sentences: turns a transcript plus the
// user's context (wallets, categories, currencies) into expenses, debts and recurring
// payments, and applies spoken corrections to a list of items under review.
//
// It understands English, French, Spanish and Moroccan Arabic (Darija and standard forms):
// amounts in digits or in words, currencies by their spoken forms, codes and symbols,
// wallets by name, categories by their names and descriptions, relative and explicit dates,
// recurring and debt phrasings, and several items in one sentence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::functions {

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  std::string iso() const;  // YYYY-MM-DD
  bool operator==(const CivilDate&) const = default;
};

CivilDate civil_today();  // the backend's local calendar date
CivilDate add_days(CivilDate d, int days);
int weekday_of(CivilDate d);  // 0 = Sunday .. 6 = Saturday
std::optional<CivilDate> parse_iso_date(std::string_view text);

struct WalletInfo {
  std::string name;
  std::string description;
};

struct CategoryInfo {
  std::string id;
  std::vector<std::string> names;  // the category's name in each sent language
  std::string description;
};

struct CurrencyInfo {
  std::string code;
  std::string symbol;
  std::string display_name;
  std::vector<std::string> spoken_forms;
  bool is_popular = false;
};

struct InterpretContext {
  std::vector<WalletInfo> wallets;
  std::vector<CategoryInfo> categories;
  std::vector<CurrencyInfo> currencies;
  std::vector<std::string> dictionary;  // the user's custom words (merchant names and the like)
  std::string language;                 // "en", "fr", "es", "ar" or empty (detected)
  CivilDate today;
};

// One detected item, in the members of the ai-process answer.
struct DetectedItem {
  double amount = 0;
  std::string currency;  // ISO code, empty when none was said
  std::string item;
  std::string category;  // a sent category id, empty when none fits
  std::string wallet;    // a sent wallet name (or, in corrections, what the client sent)
  std::string merchant;  // merchant, or for a debt the other person
  std::string note;
  std::string date;  // YYYY-MM-DD
  bool is_recurring = false;
  std::string frequency;  // weekly, monthly, quarterly, yearly when recurring
  bool is_debt = false;
  std::string debt_direction;  // "owed_by_me", "owed_to_me", or empty when not said
  std::string due_date;        // YYYY-MM-DD or empty
};

// Interprets one dictated sentence (or several) into items, in spoken order.
std::vector<DetectedItem> interpret_transcript(std::string_view transcript,
                                               const InterpretContext& ctx);

// Applies a dictated correction to the items under review and returns the whole corrected list.
std::vector<DetectedItem> apply_correction(std::string_view correction,
                                           std::vector<DetectedItem> current,
                                           const InterpretContext& ctx);

// Reads a number written in digits or in words in any of the four languages from the whole
// text ("two hundred and forty", "quarante-six", "cuarenta y tres", "ربعمية وثلاثين", "1 200",
// "5,80"); nullopt when the text is not exactly one number.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace pennix::functions
