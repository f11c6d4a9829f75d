// Text helpers shared by the interpreter: UTF-8 case folding (accents removed, Arabic letter
// variants unified) and a tokenizer that keeps the original spelling and byte offsets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pennix::functions::text {

// Lower case, Latin accents removed, Arabic alef/yaa/taa-marbuta variants unified, Arabic
// diacritics and tatweel dropped, Arabic-Indic digits made ASCII, curly apostrophes made '.
std::string fold(std::string_view s);
// Lower case only (accents kept); used where an accent tells two words apart ("très", "tres").
std::string lower(std::string_view s);
// Upper-cases the first letter when it is ASCII or Latin-1.
std::string capitalize_first(std::string_view s);
bool has_arabic(std::string_view s);
bool starts_upper(std::string_view s);

struct Token {
  enum Kind { Word, Number, Currency, Break, Date } kind = Word;
  std::string text;   // as written
  std::string key;    // folded
  std::string lower;  // lower case, accents kept
  size_t begin = 0, end = 0;
  double value = 0;     // Number: value; Date: unused
  bool strong = false;  // Break: sentence-level (. ; ! ?) versus comma-level
  bool integer = true;  // Number: written without a decimal part
  int digits = 0;       // Number written in digits: count of integer digits (0 for words)
  bool from_words = false;
  std::string code;  // Currency: ISO code; Date: YYYY-MM-DD
};

struct SymbolForm {
  std::string symbol;  // non-alphanumeric currency symbol such as "€", "US$", "د.م."
  std::string code;
};

// Splits a transcript into tokens. Hyphens split words; French elisions (l', j', d', qu'...)
// become their own tokens; punctuation becomes Break tokens; ISO and d/m/y dates become Date
// tokens; the given currency symbols become Currency tokens (longest first).
std::vector<Token> tokenize(std::string_view s, const std::vector<SymbolForm>& symbols);

}  // namespace pennix::functions::text
