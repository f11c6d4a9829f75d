// The shared reading of one dictated sentence: its tokens, its language, and what each dimension
// (dates, recurrence, wallets, debts, amounts) found in it. Each dimension has its own file;
// this header is how they meet. Internal to the interpreter.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "interpreter.h"
#include "lexicon.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

struct CurrencyForm {
  std::vector<std::string> words;
  std::string code;
  bool needs_number = false;  // short codes ("mad", "dh") only next to a number or in capitals
};

struct DateMention {
  size_t b, e;
  CivilDate date;
  enum Role { Spend, Future, Due } role;
};

struct RecurMention {
  size_t b, e;
  int freq;
};

struct DebtMention {
  size_t b, e;
  int kind;
  size_t person_b = 0, person_e = 0;  // token range of the person, empty when none
};

struct WalletMention {
  size_t b, e;
  size_t wallet;
};

struct Amount {
  size_t b, e;
  size_t num;  // index of the number token
  double value;
  std::string code;
  bool linked;
};

struct Sentence {
  std::vector<Token> t;
  std::vector<char> used;
  Lang lang = Lang::Any;
  std::vector<DateMention> dates;
  std::vector<RecurMention> recurs;
  std::vector<DebtMention> debts;
  std::vector<WalletMention> wallets;
  std::vector<Amount> amounts;
};

inline bool is_word(const Token& t) {
  return t.kind == Token::Word;
}
inline bool in(const std::unordered_set<std::string>& s, const std::string& k) {
  return s.count(k) != 0;
}
// Strips the Arabic conjunction "و" glued to a word: "وخلصت" -> "خلصت".
std::string strip_waw(const std::string& key);
bool has_waw(const Token& t);
bool is_function_word(const std::string& key, Lang lang);
// Number of tokens that `words` matches at i ('#' matches a number token), 0 when none.
size_t match_at(const std::vector<Token>& t, size_t i, const std::vector<std::string>& words,
                const std::vector<char>* used = nullptr);
// The weekday a word names, singular or plural (0 = Sunday), or -1.
int weekday_word(const std::string& key);
bool clause_break(const Token& t);
bool content_word(const Sentence& s, size_t k);
bool ends_clause(const Sentence& s, size_t k);
Lang lang_of(const Sentence& s, const InterpretContext& ctx);

// numbers
std::vector<Token> merge_numbers(const std::vector<Token>& in_toks, std::string_view src,
                                 Lang lang);
// A fraction said after a number ("and a half", "y medio", "ونص") at i: its length, and in
// `hundredths` how much of the number's last unit it adds; 0 when none.
size_t fraction_at(const std::vector<Token>& t, size_t i, int* hundredths);
// spoken repairs and fillers
// Takes the hesitations out of the raw tokens ("twenty, um, euros" -> "twenty euros").
std::vector<Token> drop_fillers(const std::vector<Token>& t, Lang lang);
// Length of the repair marker ("no wait", "je veux dire", "سمح ليا") at i, 0 when none.
size_t repair_marker_at(const std::vector<Token>& t, size_t i, Lang lang);
// Whether a repair marker (and maybe a comma) ends just before i.
bool after_repair_marker(const std::vector<Token>& t, size_t i, Lang lang);
// Takes back every value said before a repair marker when one of the same kind follows it: an
// amount, a currency, a day or a thing ("20 euros, no, 25" -> "25 euros").
std::vector<Token> apply_repairs(const std::vector<Token>& t, Lang lang);
// money
// The forms of the request's currencies, longest first; valid until the next call on this thread.
const std::vector<CurrencyForm>& currency_forms(const InterpretContext& ctx);
std::vector<text::SymbolForm> currency_symbols(const InterpretContext& ctx);
void mark_currencies(Sentence& s, const std::vector<CurrencyForm>& forms);
void find_amounts(Sentence& s);
// dates
int month_days(int y, int m);
void find_dates(Sentence& s, CivilDate today);
// recurrence, debts, wallets
void find_recurrences(Sentence& s);
void find_debts(Sentence& s);
void find_wallets(Sentence& s, const InterpretContext& ctx);
// categories
struct CategoryWords {
  std::vector<std::string> name_stems, desc_stems;
  std::set<std::string> name_concepts, desc_concepts;
};
std::string stem(const std::string& key);
bool stems_match(const std::string& a, const std::string& b);
std::string concept_of(const std::string& key);
// A word with Arabic particles (و ب ف ل), and with `article` the article, taken off; the word
// itself first.
std::vector<std::string> bare_forms(const std::string& key, bool article);
// Finds the concepts said in several words ("car insurance", "salle de sport") among the words
// of an item, adds them to `concepts` and takes those words out.
void take_phrase_concepts(std::vector<std::string>& words, std::vector<std::string>& concepts);
std::vector<CategoryWords> category_words(const InterpretContext& ctx);
std::string pick_category(const std::vector<std::string>& words,
                          const std::vector<std::string>& extra_concepts,
                          const InterpretContext& ctx, const std::vector<CategoryWords>& cw);
// the whole sentence
Sentence read_sentence(std::string_view transcript, const InterpretContext& ctx);
std::vector<DetectedItem> items_of(const Sentence& s, const InterpretContext& ctx);

}  // namespace pennix::functions::detail
