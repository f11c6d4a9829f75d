// Choosing among the recogniser's hypotheses: how the interpreter reads each one, and which one
// is kept, as tables of hypotheses with their decoder scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech_choice.h"

using namespace pennix::functions;

namespace {

// The first list holds spoken currency forms and the second the names from a request; the context
// test below relies on their order.
InterpretContext listening() {
  return listening_context({"euros", "euro", "dollars", "dollar", "dirhams"},
                           {"Groceries", "Transport", "Bills & Utilities", "Cash"});
}

struct ReadingCase {
  std::string text;
  int complete, incomplete;
};

// An amount with its currency and something bought makes a complete item, and a part of that
// counts as incomplete. "a taxi twenty dollars and then forty two" gives one of each: the taxi is
// whole and the forty two is left over.
TEST(SpeechChoice, ReadsItemsCompleteOrNot) {
  const std::vector<ReadingCase> cases = {
      {"a taxi twenty two dollars", 1, 0},
      {"lunch fifteen dollars and a taxi twenty two dollars", 2, 0},
      {"a taxi twenty two", 0, 1},   // no currency
      {"twenty two dollars", 0, 1},  // nothing bought
      {"the water bill in cash forty dirhams", 1, 0},
      {"on the thirteenth dollars and a taxi", 0, 0},  // no amount before the currency
      {"karim owes me two hundred dirhams", 1, 0},
      {"a taxi twenty dollars and then forty two", 1, 1},
      {"", 0, 0},
      {"hello there", 0, 0},
  };
  const auto ctx = listening();
  for (const auto& c : cases) {
    Reading r = read_hypothesis(c.text, ctx);
    EXPECT_EQ(r.complete, c.complete) << c.text;
    EXPECT_EQ(r.incomplete, c.incomplete) << c.text;
  }
}

// Complete items are compared first, so {2, 1} beats {1, 0} despite its fragment; only on a tie do
// fewer fragments win. Two equal readings are not better either way round, which keeps the
// comparison strict.
TEST(SpeechChoice, MoreCompleteItemsThenFewerFragmentsReadBetter) {
  struct Case {
    Reading a, b;
    bool better;
  };
  const std::vector<Case> cases = {
      {{1, 0}, {0, 1}, true}, {{0, 1}, {1, 0}, false}, {{2, 1}, {1, 0}, true},
      {{1, 0}, {1, 1}, true}, {{1, 1}, {1, 0}, false}, {{1, 0}, {1, 0}, false},
      {{0, 0}, {0, 1}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reads_better(c.a, c.b), c.better)
        << c.a.complete << "/" << c.a.incomplete << " vs " << c.b.complete << "/" << c.b.incomplete;
}

struct ChoiceCase {
  const char* name;
  std::vector<Hypothesis> hyps;  // best decoder score first
  size_t chosen;
};

TEST(SpeechChoice, ChoosesTheBestReadHypothesisWithinTheMargin) {
  // The top score in the table is 0, so near trails it by 1000 and far lies 1000 beyond the margin
  // whatever the margin's value is.
  const int32_t near = -1000, far = -kHypothesisScoreMargin - 1000;
  // The equal-readings case lists the lower score first, so its answer of 1 can come only from
  // comparing scores, not from position. An empty list yields 0 as well, so a caller must check
  // for emptiness before using the result as an index.
  const std::vector<ChoiceCase> cases = {
      {"the first when it reads whole",
       {{"a taxi twenty two dollars", 0}, {"a taxi twenty to dollars", near}},
       0},
      {"a runner-up that completes the item",
       {{"a taxi twenty to", 0}, {"a taxi twenty two dollars", near}},
       1},
      {"not one past the margin", {{"a taxi twenty to", 0}, {"a taxi twenty two dollars", far}}, 0},
      {"two items beat one",
       {{"lunch fifteen dollars and a taxi", 0},
        {"lunch fifteen dollars and a taxi twenty dollars", near}},
       1},
      {"fewer fragments when as complete",
       {{"a taxi twenty dollars and then forty two", 0}, {"a taxi twenty dollars", near}},
       1},
      {"the decoder's score between equal readings",
       {{"a taxi twenty dollars", near}, {"a taxi thirty dollars", 0}},
       1},
      {"the first when none reads", {{"hello there", 0}, {"hello their", near}}, 0},
      {"a single hypothesis", {{"a taxi", 0}}, 0},
      {"none", {}, 0},
  };
  const auto ctx = listening();
  for (const auto& c : cases) EXPECT_EQ(choose_hypothesis(c.hyps, ctx), c.chosen) << c.name;
}

TEST(SpeechChoice, ListeningContextKnowsTheCurrenciesAndTheRequestsNames) {
  const auto ctx = listening();
  // Each spoken form becomes a currency of its own, so "euros" and "euro" are two of the five
  // entries.
  ASSERT_EQ(ctx.currencies.size(), 5u);
  EXPECT_EQ(ctx.currencies[4].spoken_forms, std::vector<std::string>{"dirhams"});
  ASSERT_EQ(ctx.categories.size(), 4u);
  EXPECT_EQ(ctx.categories[1].names, std::vector<std::string>{"Transport"});
  // a currency the listening context lacks makes no item of the amount
  EXPECT_EQ(read_hypothesis("a taxi twenty two pesos", ctx), (Reading{0, 0}));
}

}  // namespace
