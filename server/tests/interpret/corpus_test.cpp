// Every corpus line of every language as one test case: the interpreter must say exactly the
// items written there (amount, currency, category, wallet, date, recurrence, debt and person,
// due date). A line marked as a known gap must still be wrong, so a fixed gap gets unmarked.
#include <gtest/gtest.h>

#include "corpus.h"

using namespace pennix;

namespace pennix::corpus {
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.sentence;
}
}  // namespace pennix::corpus

namespace {

std::vector<corpus::Case> all_cases() {
  std::vector<corpus::Case> out;
  for (const char* lang : {"en", "fr", "es", "ar"}) {
    std::string err;
    auto cases = corpus::read_corpus(std::string(PENNIX_CORPUS_DIR) + "/" + lang + ".tsv", err);
    if (!err.empty()) {
      ADD_FAILURE() << err;
      continue;
    }
    out.insert(out.end(), cases.begin(), cases.end());
  }
  return out;
}

class Corpus : public ::testing::TestWithParam<corpus::Case> {};

TEST_P(Corpus, ItemsAsWritten) {
  const auto& c = GetParam();
  auto got = functions::interpret_transcript(c.sentence, c.context);
  std::string diff;
  if (got.size() != c.expected.size()) {
    diff = "expected " + std::to_string(c.expected.size()) + " items, got " +
           std::to_string(got.size()) + "; ";
  }
  for (size_t i = 0; i < std::min(got.size(), c.expected.size()); ++i) {
    auto d = corpus::difference(c.expected[i], got[i]);
    if (!d.empty()) diff += "item " + std::to_string(i + 1) + ": " + d;
  }
  std::string produced;
  for (const auto& it : got) produced += "\n    " + corpus::describe(it);
  if (c.known_gap) {
    EXPECT_FALSE(diff.empty()) << c.file << ":" << c.line << " now passes: remove its '!'\n  "
                               << c.sentence;
  } else {
    EXPECT_TRUE(diff.empty()) << c.file << ":" << c.line << "\n  " << c.sentence << "\n  " << diff
                              << "\n  produced:" << produced;
  }
}

std::string case_name(const ::testing::TestParamInfo<corpus::Case>& info) {
  std::string f = info.param.file.substr(info.param.file.rfind('/') + 1);
  return f.substr(0, f.find('.')) + "_line" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(Languages, Corpus, ::testing::ValuesIn(all_cases()), case_name);

// The held-out files are measured, not tuned on (make bench); here only their form is checked,
// so a typo cannot silently drop lines from the measurement.
TEST(HeldOut, EveryFileReads) {
  for (const char* set : {"/held-out/", "/held-out/second/", "/held-out/third/"})
    for (const char* lang : {"en", "fr", "es", "ar"}) {
      std::string err;
      auto cases =
          corpus::read_corpus(std::string(PENNIX_CORPUS_DIR) + set + lang + ".tsv", err);
      EXPECT_TRUE(err.empty()) << err;
      EXPECT_GE(cases.size(), 20u) << set << lang;
    }
}

}  // namespace
