// The interpreter's word tables, read from one data file per language (words/*.words, built
// into the program). All keys are in folded form (text::fold) unless a table says otherwise.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pennix::functions::lexicon {

enum class Lang { Any, En, Fr, Es, Ar };

enum class NumKind { Unit, Teen, Tens, Hundreds, HundredMul, ThousandMul, MillionMul };

struct NumWord {
  long long value;
  NumKind kind;
  Lang lang;                  // Any unless the word means something else in another language
  bool darija_latin = false;  // a Moroccan number word in Latin letters
};

// Number words, keyed by lower case with accents kept (see text::lower) and by folded form
// where the folded form is unambiguous.
const std::unordered_map<std::string, NumWord>& number_words();
const std::unordered_set<std::string>& number_connectors();  // and, et, y, و
const std::unordered_set<std::string>& decimal_points();     // point, virgule, coma, فاصلة
const std::unordered_set<std::string>& cents_words();        // cents, centimes, céntimos...

// Built-in spoken forms of common currencies, by code (in addition to what the request sends).
const std::unordered_map<std::string, std::vector<std::string>>& builtin_currency_forms();

struct Phrase {
  std::vector<std::string> words;  // folded; "#" stands for a number, "@day" for a weekday
                                   // ("@days": in the plural only)
  int value;                       // meaning depends on the table
};

// Fractions said after a number ("twelve and a half", "doce euros y medio", "مية ونص"):
// value = hundredths of the number's last unit (50 a half, 25 a quarter).
const std::vector<Phrase>& half_phrases();
// Fractions said before a currency with no number ("half a dollar", "medio euro"): value =
// hundredths of one unit of the currency.
const std::vector<Phrase>& half_of_phrases();

// Relative day phrases: value = days before today (0 today, 1 yesterday, 2 the day before).
const std::vector<Phrase>& relative_days();
// Weekday names: value 0 = Sunday .. 6 = Saturday.
const std::unordered_map<std::string, int>& weekdays();
// Month names: 1..12.
const std::unordered_map<std::string, int>& months();
// Ordinal words "first", "premier", "primero": the day of the month.
const std::unordered_map<std::string, int>& ordinal_words();
// Words that mark a following weekday or date as not yet come ("for Friday", "next Monday").
const std::unordered_set<std::string>& future_markers();
const std::unordered_set<std::string>& past_markers();  // last, dernier, pasado
const std::unordered_set<std::string>& due_markers();   // by, before, until, avant, antes, قبل
const std::vector<Phrase>& ago_phrases();               // "# days ago": value = days per unit

// Spoken self-repairs ("no wait", "je veux dire", "mejor dicho", "سمح ليا"): a value said just
// before one of them is replaced by the value of the same kind said just after. value = the
// language of the phrase (Lang as int; Any for words of every language).
const std::vector<Phrase>& repair_markers();
// Hesitations and hedges ("um", "euh", "o sea", "يعني") that carry nothing: taken out before the
// numbers are read, so they never stand between an amount and its currency. value = language.
const std::vector<Phrase>& fillers();
// Fillers that are also ordinary words ("like", "este", "bon"): taken out only next to a number.
const std::vector<Phrase>& soft_fillers();

// Recurrence phrases: value 1 weekly, 2 monthly, 3 quarterly, 4 yearly.
const std::vector<Phrase>& recurrence_phrases();
const char* frequency_name(int value);

// Debt phrases. value: 1 = the user owes the person after the phrase; 2 = the person after the
// phrase owes the user (lent); 3 = the person before the phrase owes the user ("Karim owes me");
// 4 = the user borrowed from the person before ("Sara lent me"); 5 = no direction said.
const std::vector<Phrase>& debt_phrases();

// Words of no descriptive value: pronouns, auxiliaries, paying verbs, fillers.
const std::unordered_set<std::string>& stopwords();
const std::unordered_set<std::string>& determiners();      // articles, possessives
const std::unordered_set<std::string>& run_breakers();     // prepositions ending a description
const std::unordered_set<std::string>& run_links();        // with, de, and: inside a description
const std::unordered_set<std::string>& amount_cues();      // for, paid, cost, pour, por, ب...
const std::unordered_set<std::string>& item_separators();  // and, then, puis, luego, ثم
const std::unordered_set<std::string>& wallet_words();     // wallet, card, account...

// Verbs of eating out that name the expense: "déjeuné" -> "Déjeuner".
const std::unordered_map<std::string, std::string>& activity_nouns();

// Concept tags that tie spoken words to category names and descriptions.
const std::unordered_map<std::string, std::string>& concepts();
// Whether a word of concepts() comes from the generated table only (the dictionaries' nouns
// include many given names: Mike, Bill, Rose).
bool generated_concept(const std::string& key);
// Concepts said in several words: "car insurance" is bills, not transport.
const std::vector<std::pair<std::vector<std::string>, std::string>>& concept_phrases();
// Words that give a category name its concept, but only a name: "Shopping".
const std::unordered_map<std::string, std::string>& name_concepts();
// The broader topic of a topic: cafe -> food.
const std::unordered_map<std::string, std::string>& topic_parents();
// Words that name a kind of wallet in any language, by kind ("cash", "business", "personal"):
// a wallet whose name is one of them is also said with the others.
const std::unordered_map<std::string, std::vector<std::vector<std::string>>>& wallet_synonyms();

struct Merchant {
  std::string name;      // display spelling
  std::string topic;     // a topic tag
  bool service = false;  // a ride or travel service: "Trajet inDrive"
};
const std::unordered_map<std::string, Merchant>& merchants();  // folded key

struct Idiom {
  std::vector<std::string> words;
  std::string label_en, label_fr, label_es, label_ar;
  std::string topic;
};
const std::vector<Idiom>& idioms();

// Function words used to guess the sentence's language (words in lower case, accents kept).
Lang guess_language(const std::vector<std::string>& lower_words, bool has_arabic);

// Correction vocabulary.
const std::unordered_set<std::string>& removal_words();
const std::unordered_set<std::string>& addition_words();
const std::unordered_set<std::string>& negations();
const std::unordered_set<std::string>& description_cues();
const std::unordered_set<std::string>& category_cues();
const std::unordered_set<std::string>& not_recurring_words();
const std::unordered_set<std::string>& recurring_words();
const std::unordered_set<std::string>& debt_words();
const std::unordered_map<std::string, int>& position_words();  // first 1, second 2, last -1

// The data files themselves, for tools that need the same words (the recogniser's model).
struct WordFile {
  const char* name;  // "en", "fr", "es", "ar", "ar-latn", "common"
  std::string_view text;
};
const std::vector<WordFile>& word_files();

}  // namespace pennix::functions::lexicon
