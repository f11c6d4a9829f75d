// The interpreter's corpus files: one per language, each line a sentence and the items it says.
//
//   sentence <TAB> item [ || item ...]
//   item: AMOUNT CURRENCY CATEGORY [wallet=NAME] [date=YYYY-MM-DD] [every=FREQUENCY]
//         [owe=PERSON | owed=PERSON | debt=PERSON] [due=YYYY-MM-DD]
//   CURRENCY and CATEGORY are "-" when none is said or none fits; "_" in a name is a blank;
//   a debt without a named person is "debt=-". An item without date= is dated today.
//   A line that starts with "!" is a known gap: the interpreter does not get it right yet.
//   "@categories id:Name:description|id:Name" and "@wallets Name|Name" change the user's context
//   for the lines after them; "@language xx" the spoken language sent with the request.
//   A comment "# pattern: NAME" puts the lines after it (up to the next such comment) in the
//   group NAME, which the figures can be broken down by.
// "Today" is Wednesday 12 March 2025 in every file.
#pragma once

#include <string>
#include <vector>

#include "interpreter.h"

namespace pennix::corpus {

struct Case {
  std::string file;
  int line = 0;
  std::string sentence;
  std::vector<functions::DetectedItem> expected;
  functions::InterpretContext context;
  bool known_gap = false;
  std::string pattern;  // the group of its last "# pattern:" comment, empty when none
};

// The starter user: eight starter categories, wallets Personal, Business and Cash, and the
// currencies USD, EUR and MAD with their catalogue spoken forms.
functions::InterpretContext starter_context();
const functions::CivilDate kToday{2025, 3, 12};

// Reads one corpus file; a malformed line is an error naming the file and line.
std::vector<Case> read_corpus(const std::string& path, std::string& error);

// Compares one produced item with the expected one; empty when they agree, else what differs.
std::string difference(const functions::DetectedItem& expected, const functions::DetectedItem& got);
std::string describe(const functions::DetectedItem& item);

struct Score {
  size_t right = 0;  // items exactly right
  size_t total = 0;  // per sentence, the larger of expected and produced item counts
};
// Interprets every case and counts the items exactly right.
Score score(const std::vector<Case>& cases);

}  // namespace pennix::corpus
