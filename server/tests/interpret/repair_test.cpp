// The repair step of the interpreter, as tables: what is left of a spoken sentence once its
// hesitations are out and its taken-back values have given way (the tokens the rest of the
// interpreter reads), and sentences where nothing must be taken away.
#include <gtest/gtest.h>

#include <string>

#include "corpus.h"
#include "sentence.h"

using namespace pennix;

namespace {

struct Row {
  const char* sentence;
  const char* read;  // the tokens left, by their folded keys, numbers by value
};

std::string read_back(const char* sentence) {
  auto ctx = corpus::starter_context();
  auto s = functions::detail::read_sentence(sentence, ctx);
  std::string out;
  for (const auto& t : s.t) {
    if (!out.empty()) out += ' ';
    if (t.kind == functions::text::Token::Number) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", t.value);
      out += buf;
    } else if (t.kind == functions::text::Token::Currency) {
      out += t.code;
    } else {
      out += t.key;
    }
  }
  return out;
}

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.sentence;
}

class Repairs : public ::testing::TestWithParam<Row> {};

TEST_P(Repairs, ReadAsMeant) {
  EXPECT_EQ(read_back(GetParam().sentence), GetParam().read) << GetParam().sentence;
}

// an amount, a currency, a day or a thing taken back
INSTANTIATE_TEST_SUITE_P(
    TakenBack, Repairs,
    ::testing::Values(
        // amounts: the currency stays with the new number when it says none
        Row{"coffee 4 dollars, no wait, 5", "coffee 5 USD"},
        Row{"coffee 4 dollars, no wait, 5 euros", "coffee 5 EUR"},
        Row{"lunch twenty, sorry, thirty dollars", "lunch 30 USD"},
        Row{"$20, I mean $25 for lunch", "USD 25 for lunch"},
        Row{"je dois 50 euros à Sara, non, 60", "je dois 60 EUR a sara"},
        Row{"taxi vingt euros, euh, enfin trente", "taxi 30 EUR"},
        Row{"comida 20 euros, mejor dicho, 25", "comida 25 EUR"},
        Row{"قهوة عشرين درهم، لا، تلاتين", "قهوه 30 MAD"},
        Row{"taxi 20 dh la 25 dh", "taxi 25 MAD"},
        Row{"9ahwa 15 dh smeh li 12", "9ahwa 12 MAD"},
        // a filler that also takes a value back, between two numbers
        Row{"taxi veinte, o sea, veinticinco euros", "taxi 25 EUR"},
        // currencies
        Row{"parking 10 euros, sorry, dollars", "parking 10 USD"},
        Row{"parking 10 euros, pardon, dollars", "parking 10 USD"},
        // days
        Row{"on Monday, no, Tuesday, dinner 40 euros", "on tuesday , dinner 40 EUR"},
        Row{"yesterday, sorry, the day before yesterday", "the day before yesterday"},
        Row{"lundi, non, mardi, resto 30 euros", "mardi , resto 30 EUR"},
        // things: said apart by a pause, or with a marker of more than one word
        Row{"a coffee, no, a tea, 3 euros", "a tea , 3 EUR"},
        // the article reads as the number one by now
        Row{"un café, pardon, une bière, 5 euros", "1 biere , 5 EUR"},
        Row{"coffee I mean tea 3 dollars", "tea 3 USD"}));

// hesitations never stand between an amount and its currency
INSTANTIATE_TEST_SUITE_P(
    Hesitations, Repairs,
    ::testing::Values(Row{"lunch twenty, um, dollars", "lunch 20 USD"},
                      Row{"vingt, euh, euros pour le pain", "20 EUR pour le pain"},
                      Row{"taxi 15, este, euros", "taxi 15 EUR"},
                      Row{"قهوة عشرين، يعني، درهم", "قهوه 20 MAD"},
                      Row{"I paid like 20 dollars", "i paid 20 USD"},
                      Row{"bon, café 3 euros", "cafe 3 EUR"}));

// nothing to take back: the same words as ordinary words
INSTANTIATE_TEST_SUITE_P(
    NothingTaken, Repairs,
    ::testing::Values(
        // a bare "no" between two things without a pause is part of the thing
        Row{"coffee no sugar 3 dollars", "coffee no sugar 3 USD"},
        // "este" is "this" before a noun, "like" is a verb away from numbers
        Row{"este mes 20 euros de luz", "este mes 20 EUR de luz"},
        Row{"I would like a pizza 12 dollars", "i would like a pizza 12 USD"},
        // the French article "la" is no Moroccan "no"
        Row{"20 euros la baguette", "20 EUR la baguette"},
        // a marker with nothing of the same kind after it
        Row{"sorry, lunch 12 dollars", "sorry , lunch 12 USD"},
        Row{"taxi 20 dollars, sorry", "taxi 20 USD , sorry"},
        // two items, not a repair
        Row{"coffee 3 dollars and a sandwich 7 dollars", "coffee 3 USD and a sandwich 7 USD"}));

// what the whole interpreter then says: one item, not two
TEST(Repairs, OneItemForATakenBackAmount) {
  auto ctx = corpus::starter_context();
  struct Case {
    const char* sentence;
    double amount;
    const char* currency;
  };
  for (const Case& c : {Case{"coffee 4 dollars, no wait, 5", 5, "USD"},
                        Case{"loyer 900 euros, non attends, 950 euros par mois", 950, "EUR"},
                        Case{"alquiler 900 euros, no espera, 950", 950, "EUR"},
                        Case{"الكرا ألفين درهم، لا لا، ألفين وخمسمية درهم", 2500, "MAD"}}) {
    auto items = functions::interpret_transcript(c.sentence, ctx);
    ASSERT_EQ(items.size(), 1u) << c.sentence;
    EXPECT_DOUBLE_EQ(items[0].amount, c.amount) << c.sentence;
    EXPECT_EQ(items[0].currency, c.currency) << c.sentence;
  }
}

}  // namespace
