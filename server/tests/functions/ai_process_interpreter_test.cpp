// Tables for the interpreter of spoken expense sentences: the landing page's sixteen examples,
// numbers, currencies, wallets, categories, dates, recurring and debt phrasings, several items
// per sentence, and spoken corrections. "Today" is fixed at Wednesday 12 March 2025.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "interpreter.h"
#include "text.h"

using namespace pennix::functions;

namespace {

// Feeds written sentences to the expense interpreter and compares the items found with tables of
// expected values. context_for supplies what a sentence is read against: a fixed day, currencies,
// wallets and the categories of one language. The sentence suites call interpret_transcript, the
// correction suite passes given items through apply_correction, and smaller tests cover numbers
// and calendar arithmetic directly. A last test mixes random words and checks general rules
// instead of exact answers. The expected dates are worked out from this day, so changing it means
// working them out again.
const CivilDate kToday{2025, 3, 12};

// The spoken forms listed here are what the context offers for matching. Words used in the tables
// but absent here, such as "bucks", "dh" and "yen", test what the interpreter does without them.
std::vector<CurrencyInfo> currencies() {
  return {{"EUR", "€", "Euro", {"euro", "euros"}, true},
          {"GBP", "£", "British Pound", {"pound", "pounds"}, false},
          {"MAD", "د.م.", "Moroccan Dirham", {"dirham", "dirhams", "درهم"}, true},
          {"USD", "$", "US Dollar", {"dollar", "dollars"}, true}};
}

CategoryInfo cat(std::string id, std::string name, std::string desc) {
  return {std::move(id), {std::move(name)}, std::move(desc)};
}

// Only the categories depend on the locale; the day, currencies and wallets are the same for each.
// A locale other than "en", "fr" or "es" takes the last branch, which the "ar" rows use for Arabic
// and French sentences alike. The tests compare category ids such as "home", not the displayed
// names, so renaming an id here breaks rows further down.
InterpretContext context_for(const std::string& locale) {
  InterpretContext c;
  c.today = kToday;
  c.currencies = currencies();
  c.wallets = {{"Personal", ""}, {"Business card", "company card"}, {"Cash", ""}};
  if (locale == "en") {
    c.categories = {cat("restaurant", "Restaurant", "Meals out: lunch, dinner, takeaway"),
                    cat("transport", "Transport", "Fuel, taxi, train, bus, parking"),
                    cat("groceries", "Groceries", "Supermarket and food shopping"),
                    cat("entertainment", "Entertainment", "Cinema, concerts, games"),
                    cat("pets", "Pets", "vet, dog food, cat litter"),
                    cat("other", "Other", "")};
  } else if (locale == "fr") {
    c.categories = {cat("restaurant", "Restaurant", "Repas au restaurant"),
                    cat("shopping", "Shopping", "Vêtements, chaussures, sport"),
                    cat("courses", "Courses", "Supermarché, épicerie"),
                    cat("cafe", "Café", "Café, boulangerie, petit-déjeuner"),
                    cat("other", "Autre", "")};
  } else if (locale == "es") {
    c.categories = {cat("super", "Supermercado", "La compra, el súper"),
                    cat("restaurante", "Restaurante", "Comidas y cenas fuera, tapas"),
                    cat("transporte", "Transporte", "Tren, autobús, taxi, gasolina"),
                    cat("compras", "Compras", "Ropa, zapatillas, tiendas"),
                    cat("other", "Otros", "")};
  } else {
    c.categories = {cat("home", "مشتريات البيت", "القاضية، السوبرمارشي"),
                    cat("ftour", "فطور", "فطور، قهوة، مسمن"),
                    cat("transport", "Transport", "Taxi, inDrive, tram"),
                    cat("courses", "Courses", "Supermarché, BIM, épicerie"),
                    cat("other", "أخرى", "")};
  }
  return c;
}

// Folds both sides before searching, so a table can write "coffee" where the description starts
// with a capital, as in "Coffee". It looks for a substring, so extra words around the expected one
// are accepted.
bool contains_folded(const std::string& hay, const std::string& needle) {
  return text::fold(hay).find(text::fold(needle)) != std::string::npos;
}

// ---------------------------------------------------------------- the sixteen examples

struct DemoCase {
  const char* locale;
  const char* sentence;
  const char* item_word;  // a word the description must contain
  double amount;
  const char* currency;
  const char* category;
  const char* date;
};

class DemoSentences : public ::testing::TestWithParam<DemoCase> {};

// One sentence with one price must give one item, even when it holds another number: "two cinema
// tickets" counts tickets and only 28 euros is the amount. None of these sentences speaks of a
// debt or a repetition, so both flags must stay false.
TEST_P(DemoSentences, ItemAmountCurrencyCategoryDay) {
  const auto& c = GetParam();
  auto items = interpret_transcript(c.sentence, context_for(c.locale));
  // Stops the test here on a wrong count, because items[0] below would be read from an empty
  // vector if nothing was found.
  ASSERT_EQ(items.size(), 1u) << c.sentence;
  const auto& it = items[0];
  EXPECT_TRUE(contains_folded(it.item, c.item_word)) << it.item;
  // Allows for rounding in the last bits, which matters for sums such as 69 + 0.99.
  EXPECT_DOUBLE_EQ(it.amount, c.amount);
  EXPECT_EQ(it.currency, c.currency);
  EXPECT_EQ(it.category, c.category);
  EXPECT_EQ(it.date, c.date);
  EXPECT_FALSE(it.is_debt);
  EXPECT_FALSE(it.is_recurring);
}

// A number after the currency is its hundredths: "69 euros 99" is 69.99 and "43 euros con 20" is
// 43.20. A weekday that says when a ticket will be used does not move the expense, so the cinema
// tickets for Friday and the Renfe ticket for "el viernes" stay on 12 March, while "yesterday",
// "hier" and "ayer" give 11 March. The description may be a word nobody said: filling up the car
// becomes "Fuel".
INSTANTIATE_TEST_SUITE_P(
    Landing, DemoSentences,
    ::testing::Values(
        DemoCase{"en", "I had lunch with Thomas today and the restaurant bill came to 25 euros.",
                 "Lunch with Thomas", 25, "EUR", "restaurant", "2025-03-12"},
        DemoCase{"en", "I filled up the car on my way home yesterday and paid 62 dollars.", "Fuel",
                 62, "USD", "transport", "2025-03-11"},
        DemoCase{"en", "This morning I picked up groceries for the week and spent about 84 pounds.",
                 "groceries", 84, "GBP", "groceries", "2025-03-12"},
        DemoCase{"en",
                 "I bought two cinema tickets for Friday night and they were 28 euros altogether.",
                 "Cinema tickets", 28, "EUR", "entertainment", "2025-03-12"},
        DemoCase{"fr",
                 "Aujourd'hui, j'ai déjeuné avec Thomas au restaurant et ça nous a coûté 25 euros.",
                 "Déjeuner avec Thomas", 25, "EUR", "restaurant", "2025-03-12"},
        DemoCase{"fr",
                 "Je suis passé chez Decathlon prendre des chaussures de running à 69 euros 99.",
                 "Chaussures", 69.99, "EUR", "shopping", "2025-03-12"},
        DemoCase{"fr", "J'ai fait les courses chez Carrefour ce matin, j'en ai eu pour 46 euros.",
                 "Courses chez Carrefour", 46, "EUR", "courses", "2025-03-12"},
        DemoCase{"fr",
                 "Hier matin, j'ai pris un café et un croissant à la boulangerie pour 5 euros 80.",
                 "Café et croissant", 5.80, "EUR", "cafe", "2025-03-11"},
        DemoCase{"es",
                 "Esta mañana he hecho la compra en Mercadona y me ha costado 43 euros con 20.",
                 "Compra en Mercadona", 43.20, "EUR", "super", "2025-03-12"},
        DemoCase{"es", "Ayer cené de tapas con Lucía y al final pagué 32 euros.", "tapas con Lucía",
                 32, "EUR", "restaurante", "2025-03-11"},
        DemoCase{"es", "He comprado un billete de Renfe para ir a Madrid el viernes por 58 euros.",
                 "Billete", 58, "EUR", "transporte", "2025-03-12"},
        DemoCase{"es", "Pasé por Decathlon a por unas zapatillas y me costaron 69 euros con 99.",
                 "Zapatillas en Decathlon", 69.99, "EUR", "compras", "2025-03-12"},
        DemoCase{"ar", "اليوم درت القاضية من مرجان وخلصت ربعمية وثلاثين درهم.", "القاضية من مرجان",
                 430, "MAD", "home", "2025-03-12"},
        DemoCase{"ar", "خديت جوج مسمنات وقهوة هاد الصباح وخلصت ربعة وعشرين درهم.", "وقهوة", 24,
                 "MAD", "ftour", "2025-03-12"},
        DemoCase{"ar",
                 "Hier soir, j'ai pris inDrive pour rentrer à la maison et j'ai payé 27 dirhams.",
                 "inDrive", 27, "MAD", "transport", "2025-03-11"},
        DemoCase{"ar",
                 "Je suis passé chez BIM prendre quelques courses et j'en ai eu pour 96 dirhams.",
                 "Courses chez BIM", 96, "MAD", "courses", "2025-03-12"}));

// ---------------------------------------------------------------- numbers

struct NumberCase {
  const char* text;
  double value;
};
class Numbers : public ::testing::TestWithParam<NumberCase> {};
// parse_number_text must use up the whole text. A number followed by something else is not
// accepted, as "five coffees" shows in the test after the table.
TEST_P(Numbers, ReadsTheWholeText) {
  auto v = parse_number_text(GetParam().text);
  // The optional is dereferenced on the next line, so an empty one has to end the test here.
  ASSERT_TRUE(v.has_value()) << GetParam().text;
  EXPECT_NEAR(*v, GetParam().value, 1e-9) << GetParam().text;
}
// The words are added and multiplied as each language builds them: "quatre-vingt-dix-sept" is 4 x
// 20 + 10 + 7 = 97, and "ربعة وعشرين" puts the unit first, 4 + 20 = 24. In digits, a comma before
// three figures groups thousands, so "1,200" is 1200, but before two it is a decimal sign, so
// "5,80" is 5.8. When both signs occur the last one is the decimal sign, which makes "1.234,50"
// 1234.5. Arabic-Indic digits are read like the others.
INSTANTIATE_TEST_SUITE_P(
    FourLanguages, Numbers,
    ::testing::Values(NumberCase{"two hundred and forty", 240}, NumberCase{"twenty five", 25},
                      NumberCase{"twenty-five", 25}, NumberCase{"a hundred", 100},
                      NumberCase{"one thousand two hundred", 1200},
                      NumberCase{"twelve point five", 12.5}, NumberCase{"nineteen", 19},
                      NumberCase{"quarante-six", 46}, NumberCase{"vingt et un", 21},
                      NumberCase{"soixante-dix", 70}, NumberCase{"soixante-dix-sept", 77},
                      NumberCase{"quatre-vingts", 80}, NumberCase{"quatre-vingt-dix-sept", 97},
                      NumberCase{"deux cents", 200}, NumberCase{"mille deux cents", 1200},
                      NumberCase{"cuarenta y tres", 43}, NumberCase{"veintitrés", 23},
                      NumberCase{"ciento veinte", 120}, NumberCase{"doscientos cincuenta", 250},
                      NumberCase{"mil quinientos", 1500}, NumberCase{"ربعمية وثلاثين", 430},
                      NumberCase{"ربعة وعشرين", 24}, NumberCase{"خمسطاش", 15},
                      NumberCase{"ميتين", 200}, NumberCase{"مية وخمسين", 150},
                      NumberCase{"1 200", 1200}, NumberCase{"5,80", 5.8}, NumberCase{"43.20", 43.2},
                      NumberCase{"1,200", 1200}, NumberCase{"1.234,50", 1234.5},
                      NumberCase{"٤٣٠", 430}));

// "très" differs from the Spanish number "tres" only by its accent, so a reader that dropped
// accents too early would turn it into 3.
TEST(Numbers, WordsThatAreNotNumbers) {
  EXPECT_FALSE(parse_number_text("très").has_value());
  EXPECT_FALSE(parse_number_text("lunch").has_value());
  EXPECT_FALSE(parse_number_text("five coffees").has_value());
}

// ---------------------------------------------------------------- currencies, wallets, categories

struct FieldCase {
  const char* sentence;
  double amount;
  const char* currency;  // "" = none said
  const char* wallet;    // "" = none said
  const char* category;  // "" = none fits
};
class Fields : public ::testing::TestWithParam<FieldCase> {};
TEST_P(Fields, Detected) {
  auto ctx = context_for("en");
  // Added to this suite's own copy of the context, so the other suites still run without the lira.
  // It shows that a currency is recognised because the context lists it.
  ctx.currencies.push_back({"TRY", "₺", "Turkish Lira", {"lira", "liras"}, false});
  auto items = interpret_transcript(GetParam().sentence, ctx);
  ASSERT_EQ(items.size(), 1u) << GetParam().sentence;
  EXPECT_DOUBLE_EQ(items[0].amount, GetParam().amount) << GetParam().sentence;
  // A currency that the context does not list leaves this empty but keeps the item and its amount,
  // as with "20 yen". The same goes for a bare "lunch 12".
  EXPECT_EQ(items[0].currency, GetParam().currency) << GetParam().sentence;
  // The wallet comes back as the context spells it: "my business card" gives "Business card" and
  // "paid cash" gives "Cash". With no wallet said it stays empty, and no default is filled in.
  EXPECT_EQ(items[0].wallet, GetParam().wallet) << GetParam().sentence;
  // Some rows go beyond the words in the context: no category description mentions a kebab or a
  // sandwich, yet both must land in "restaurant". A hat fits nothing and stays empty, not "other".
  EXPECT_EQ(items[0].category, GetParam().category) << GetParam().sentence;
}
// Symbols and codes may stand before or after the number, as in "€25", "25 €", "EUR 10" and "12
// USD". In "a pound of apples for 3 euros" the pound is a weight, so the amount is 3 and the
// currency EUR. "Twelve dollars and fifty cents" is one amount, 12 + 50/100 = 12.5, not two items.
INSTANTIATE_TEST_SUITE_P(
    Context, Fields,
    ::testing::Values(
        FieldCase{"Groceries at Carrefour, 240 dirhams, from my personal wallet", 240, "MAD",
                  "Personal", "groceries"},
        FieldCase{"taxi 25 €", 25, "EUR", "", "transport"},
        FieldCase{"€25 for a taxi", 25, "EUR", "", "transport"},
        FieldCase{"$62 of fuel with my business card", 62, "USD", "Business card", "transport"},
        FieldCase{"lunch 12 USD", 12, "USD", "", "restaurant"},
        FieldCase{"EUR 10 for the cinema", 10, "EUR", "", "entertainment"},
        FieldCase{"dog food 30 euros", 30, "EUR", "", "pets"},
        FieldCase{"vet 80 pounds paid cash", 80, "GBP", "Cash", "pets"},
        FieldCase{"a kebab for 50 lira", 50, "TRY", "", "restaurant"},
        FieldCase{"10 bucks for a sandwich", 10, "USD", "", "restaurant"},
        FieldCase{"train ticket 30 dh", 30, "MAD", "", "transport"},
        FieldCase{"parking 4 د.م.", 4, "MAD", "", "transport"},
        FieldCase{"a hat for 20 yen", 20, "", "", ""},
        FieldCase{"a pound of apples for 3 euros", 3, "EUR", "", "groceries"},
        FieldCase{"lunch 12", 12, "", "", "restaurant"},
        FieldCase{"I paid twelve dollars and fifty cents for a taxi", 12.5, "USD", "", "transport"},
        FieldCase{"1 200 dirhams of groceries", 1200, "MAD", "", "groceries"}));

// ---------------------------------------------------------------- dates

struct DateCase {
  const char* sentence;
  const char* date;
};
class Dates : public ::testing::TestWithParam<DateCase> {};
// The sentences are in several languages but run against the English context, so a date has to be
// understood whatever locale the categories come from.
TEST_P(Dates, RelativeToToday) {
  auto items = interpret_transcript(GetParam().sentence, context_for("en"));
  ASSERT_EQ(items.size(), 1u) << GetParam().sentence;
  EXPECT_EQ(items[0].date, GetParam().date) << GetParam().sentence;
}
// An expense lies in the past, so a day without a year or month is the latest one that is not
// after Wednesday 12 March. "On Monday" is the 10th, "on Wednesday" is today, and "on Thursday"
// goes back to the 6th because the 13th is still ahead. In the same way "the 20th" is 20 February
// and "December 24" falls in 2024. "Last Wednesday" leaves out today and gives the 5th. In
// 14/02/2025 the day comes first. "Tickets for Friday" tells when they are for, so the expense
// keeps today's date.
INSTANTIATE_TEST_SUITE_P(
    Days, Dates,
    ::testing::Values(DateCase{"coffee 3 euros today", "2025-03-12"},
                      DateCase{"coffee 3 euros", "2025-03-12"},
                      DateCase{"yesterday coffee 3 euros", "2025-03-11"},
                      DateCase{"the day before yesterday I paid 3 euros for coffee", "2025-03-10"},
                      DateCase{"on Monday I paid 3 euros for coffee", "2025-03-10"},
                      DateCase{"on Wednesday I paid 3 euros for coffee", "2025-03-12"},
                      DateCase{"last Wednesday I paid 3 euros for coffee", "2025-03-05"},
                      DateCase{"on Thursday coffee 3 euros", "2025-03-06"},
                      DateCase{"coffee 3 euros on the 3rd", "2025-03-03"},
                      DateCase{"coffee 3 euros on the 20th", "2025-02-20"},
                      DateCase{"coffee 3 euros on March 3rd", "2025-03-03"},
                      DateCase{"coffee 3 euros on December 24", "2024-12-24"},
                      DateCase{"coffee 3 euros on the fifth of March", "2025-03-05"},
                      DateCase{"coffee 3 euros on 2025-02-14", "2025-02-14"},
                      DateCase{"coffee 3 euros on 14/02/2025", "2025-02-14"},
                      DateCase{"coffee 3 euros 3 days ago", "2025-03-09"},
                      DateCase{"café 3 euros hier", "2025-03-11"},
                      DateCase{"café 3 euros le 3 mars", "2025-03-03"},
                      DateCase{"un café à 3 euros avant-hier", "2025-03-10"},
                      DateCase{"café 3 euros lundi dernier", "2025-03-10"},
                      DateCase{"café por 3 euros ayer", "2025-03-11"},
                      DateCase{"café 3 euros el 5 de enero", "2025-01-05"},
                      DateCase{"pagué 3 euros de café hace dos días", "2025-03-10"},
                      DateCase{"قهوة ب 10 دراهم البارح", "2025-03-11"},
                      DateCase{"tickets for Friday 20 euros", "2025-03-12"},
                      DateCase{"Le 5 mars j'ai acheté un livre à 18 euros", "2025-03-05"}));

// ---------------------------------------------------------------- recurring and debts

struct KindCase {
  const char* sentence;
  bool recurring;
  // Compared only when recurring is true; the other rows leave it empty.
  const char* frequency;
  bool debt;
  const char* person;
  // An ISO date, or empty when no date for paying back was said. Like person, it is compared only
  // for debts.
  const char* due;
  double amount;
};
class Kinds : public ::testing::TestWithParam<KindCase> {};
TEST_P(Kinds, RecurringAndDebts) {
  const auto& c = GetParam();
  auto items = interpret_transcript(c.sentence, context_for("en"));
  ASSERT_EQ(items.size(), 1u) << c.sentence;
  const auto& it = items[0];
  EXPECT_EQ(it.is_recurring, c.recurring) << c.sentence;
  if (c.recurring) {
    EXPECT_EQ(it.frequency, c.frequency) << c.sentence;
  }
  EXPECT_EQ(it.is_debt, c.debt) << c.sentence;
  if (c.debt) {
    EXPECT_EQ(it.merchant, c.person) << c.sentence;
    EXPECT_EQ(it.due_date, c.due) << c.sentence;
  }
  EXPECT_DOUBLE_EQ(it.amount, c.amount) << c.sentence;
  EXPECT_FALSE(it.item.empty());
}
INSTANTIATE_TEST_SUITE_P(
    Phrases, Kinds,
    ::testing::Values(
        KindCase{"Netflix 15 euros every month", true, "monthly", false, "", "", 15},
        KindCase{"gym membership 30 dollars each week", true, "weekly", false, "", "", 30},
        KindCase{"insurance 300 euros every year", true, "yearly", false, "", "", 300},
        KindCase{"water bill 60 euros every quarter", true, "quarterly", false, "", "", 60},
        KindCase{"l'abonnement internet 30 euros chaque mois", true, "monthly", false, "", "", 30},
        KindCase{"le ménage 50 euros chaque semaine", true, "weekly", false, "", "", 50},
        KindCase{"el seguro del coche 300 euros cada año", true, "yearly", false, "", "", 300},
        KindCase{"كل شهر كنخلص الانترنيت ب مية وخمسين درهم", true, "monthly", false, "", "", 150},
        KindCase{"I owe Sara 50 euros", false, "", true, "Sara", "", 50},
        KindCase{"I owe 50 euros to Sara by Friday", false, "", true, "Sara", "2025-03-14", 50},
        KindCase{"Karim owes me 30 dirhams", false, "", true, "Karim", "", 30},
        KindCase{"I lent John 20 dollars", false, "", true, "John", "", 20},
        KindCase{"j'ai prêté 100 euros à Karim", false, "", true, "Karim", "", 100},
        KindCase{"je dois 20 euros à Paul", false, "", true, "Paul", "", 20},
        KindCase{"Sara me doit 15 euros", false, "", true, "Sara", "", 15},
        KindCase{"le debo 15 euros a Ana", false, "", true, "Ana", "", 15},
        KindCase{"Lucía me debe 40 euros", false, "", true, "Lucía", "", 40},
        KindCase{"سلفت كريم ميتين درهم", false, "", true, "كريم", "", 200},
        KindCase{"I owe Sara 50 euros every month", false, "", true, "Sara", "", 50},
        KindCase{"Sara lent me 30 euros", false, "", true, "Sara", "", 30}));

// ---------------------------------------------------------------- several items

struct MultiCase {
  const char* locale;
  const char* sentence;
  // The three lists run in parallel, entry i of each describing item i in spoken order. The test
  // checks only the length of this one against the result, so a new row must give the other two
  // the same number of entries.
  std::vector<double> amounts;
  std::vector<std::string> currencies;
  std::vector<std::string> words;  // one word of each description
};
class Multi : public ::testing::TestWithParam<MultiCase> {};
TEST_P(Multi, OneItemPerAmount) {
  const auto& c = GetParam();
  auto items = interpret_transcript(c.sentence, context_for(c.locale));
  // Ends the test on a wrong count, because the loop uses the same index for the items and for the
  // expected lists.
  ASSERT_EQ(items.size(), c.amounts.size()) << c.sentence;
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_DOUBLE_EQ(items[i].amount, c.amounts[i]) << c.sentence;
    EXPECT_EQ(items[i].currency, c.currencies[i]) << c.sentence;
    EXPECT_TRUE(contains_folded(items[i].item, c.words[i])) << items[i].item;
  }
}
// The description may come before its amount, as in "sandwich 7 euros", or after it, as in "20
// dollars of fuel", even within one sentence. An amount without a currency takes it from its
// neighbour: in "20 dollars on gas and 15 on lunch" the 15 is also USD. The "et" between two
// purchases separates items, while "1 euro 50" at the end of that sentence is still the single
// amount 1.5.
INSTANTIATE_TEST_SUITE_P(
    Sentences, Multi,
    ::testing::Values(MultiCase{"en",
                                "a coffee for 3 euros and a sandwich for 7.50 euros",
                                {3, 7.5},
                                {"EUR", "EUR"},
                                {"coffee", "sandwich"}},
                      MultiCase{"en",
                                "coffee 3 euros, sandwich 7 euros and then 20 dollars of fuel",
                                {3, 7, 20},
                                {"EUR", "EUR", "USD"},
                                {"coffee", "sandwich", "fuel"}},
                      MultiCase{"en",
                                "yesterday I spent 20 dollars on gas and 15 on lunch",
                                {20, 15},
                                {"USD", "USD"},
                                {"gas", "lunch"}},
                      MultiCase{"en",
                                "Netflix 15 euros every month and I owe Sara 40 euros",
                                {15, 40},
                                {"EUR", "EUR"},
                                {"Netflix", "Sara"}},
                      MultiCase{"fr",
                                "un café à 2 euros et un croissant à 1 euro 50",
                                {2, 1.5},
                                {"EUR", "EUR"},
                                {"café", "croissant"}},
                      MultiCase{"es",
                                "pagué 10 euros de taxi y 25 euros de cena",
                                {10, 25},
                                {"EUR", "EUR"},
                                {"taxi", "cena"}},
                      MultiCase{"ar",
                                "قهوة ب 10 دراهم وكرواصة ب 5 دراهم",
                                {10, 5},
                                {"MAD", "MAD"},
                                {"قهوة", "كرواصة"}}));

// Repetition and debt belong to the part of the sentence they were said in, so neither flag may
// spread to the other item. The date behaves differently and is shared, although it was said only
// with the second item.
TEST(Multi, KindsAndDatesStayWithTheirItem) {
  auto items = interpret_transcript(
      "Netflix 15 euros every month and yesterday I owe Sara 40 euros", context_for("en"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].is_recurring);
  EXPECT_FALSE(items[0].is_debt);
  EXPECT_TRUE(items[1].is_debt);
  EXPECT_FALSE(items[1].is_recurring);
  EXPECT_EQ(items[1].merchant, "Sara");
  EXPECT_EQ(items[1].date, "2025-03-11");
  EXPECT_EQ(items[0].date, "2025-03-11");  // the sentence's only date applies to both
}

// Without a price there is nothing to record, so the result is an empty list and not an item of
// amount 0. The last sentence does hold a number, but "two" counts the tickets; compare "lunch 12"
// in the table above, where a number without a currency is the price.
TEST(Interpret, NoAmountNoItem) {
  EXPECT_TRUE(interpret_transcript("I had lunch with Thomas", context_for("en")).empty());
  EXPECT_TRUE(interpret_transcript("", context_for("en")).empty());
  EXPECT_TRUE(interpret_transcript("I bought two cinema tickets", context_for("en")).empty());
}

// Text without capitals, punctuation or digits must give the same fields as the written sentence:
// "twenty five" is 20 + 5 = 25. In the description only the first letter is raised, so the name
// stays "thomas".
TEST(Interpret, LowerCaseTranscriptOfTheRecogniser) {
  auto items = interpret_transcript(
      "i had lunch with thomas today and the restaurant bill came to twenty five euros",
      context_for("en"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_DOUBLE_EQ(items[0].amount, 25);
  EXPECT_EQ(items[0].currency, "EUR");
  EXPECT_EQ(items[0].category, "restaurant");
  EXPECT_EQ(items[0].item, "Lunch with thomas");
}

// ---------------------------------------------------------------- corrections

std::vector<DetectedItem> two_items() {
  // Both items are complete, so the correction tests can tell a field that was changed from one
  // that was lost. They start out with the same currency, category, wallet and date.
  DetectedItem a;
  a.amount = 3;
  a.currency = "EUR";
  a.item = "Coffee";
  a.category = "restaurant";
  a.wallet = "Personal";
  a.date = "2025-03-12";
  // Copies the first item and changes only amount and name, the two things by which a correction
  // can tell the items apart.
  DetectedItem b = a;
  b.amount = 7.5;
  b.item = "Sandwich";
  return {a, b};
}

struct CorrectionCase {
  const char* locale;
  const char* said;
  size_t items;  // number of items given (1 or 2)
  // Each row carries its own checks as a lambda. It returns void, which the ASSERT macros inside
  // it need, since they leave the function with a plain return.
  std::function<void(const std::vector<DetectedItem>&)> check;
};
class Corrections : public ::testing::TestWithParam<CorrectionCase> {};
TEST_P(Corrections, Applied) {
  const auto& c = GetParam();
  auto given = two_items();
  // With 1 only the coffee for 3 EUR is left, so a correction that names no item has a single one
  // to apply to.
  given.resize(c.items);
  auto out = apply_correction(c.said, given, context_for(c.locale));
  c.check(out);
}
// A correction can change a field, delete an item or add one, and the wording decides which items
// it reaches. A name or a position such as "the second one" limits it to that item. Without
// either, a day, a currency or a wallet applies to each item given. The item names stay English in
// the French and Spanish rows, so "supprime le sandwich" has to find "Sandwich".
INSTANTIATE_TEST_SUITE_P(
    Spoken, Corrections,
    ::testing::Values(CorrectionCase{"en", "no, the sandwich was 8 euros", 2,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 2u);
                                       // The coffee must keep its 3 euros: the opening "no"
                                       // rejects the old value of the named item only.
                                       EXPECT_DOUBLE_EQ(v[0].amount, 3);
                                       EXPECT_DOUBLE_EQ(v[1].amount, 8);
                                     }},
                      CorrectionCase{"en", "the coffee was 4 euros and the sandwich 9 euros", 2,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 2u);
                                       EXPECT_DOUBLE_EQ(v[0].amount, 4);
                                       EXPECT_DOUBLE_EQ(v[1].amount, 9);
                                     }},
                      CorrectionCase{"en",
                                     "9 dollars for the sandwich and 4 dollars for the coffee", 2,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 2u);
                                       // The sentence names the sandwich first, but it is the
                                       // second item given. Amounts must therefore follow the
                                       // names and not the order in which they were said.
                                       EXPECT_DOUBLE_EQ(v[0].amount, 4);
                                       EXPECT_DOUBLE_EQ(v[1].amount, 9);
                                       EXPECT_EQ(v[1].currency, "USD");
                                     }},
                      CorrectionCase{"en", "remove the coffee", 2,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 1u);
                                       EXPECT_EQ(v[0].item, "Sandwich");
                                     }},
                      CorrectionCase{"en", "delete the second one", 2,
                                     [](const auto& v) {
                                       // Positions are counted from one, so deleting the second
                                       // leaves the coffee.
                                       ASSERT_EQ(v.size(), 1u);
                                       EXPECT_EQ(v[0].item, "Coffee");
                                     }},
                      CorrectionCase{"en", "the second one was in dollars", 2,
                                     [](const auto& v) {
                                       // No amount is said, so only the currency of the item
                                       // pointed at may change.
                                       EXPECT_EQ(v[0].currency, "EUR");
                                       EXPECT_EQ(v[1].currency, "USD");
                                     }},
                      CorrectionCase{"en", "it was 12 dollars not 3 euros", 1,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 1u);
                                       EXPECT_DOUBLE_EQ(v[0].amount,
                                                        12);  // the negated amount is the old one
                                       EXPECT_EQ(v[0].currency, "USD");
                                     }},
                      CorrectionCase{"en", "it was yesterday", 2,
                                     [](const auto& v) {
                                       // No item is named, so the new date goes to both. It is
                                       // counted from kToday, not from the date the items already
                                       // had.
                                       EXPECT_EQ(v[0].date, "2025-03-11");
                                       EXPECT_EQ(v[1].date, "2025-03-11");
                                     }},
                      CorrectionCase{"en", "put the coffee in transport", 2,
                                     [](const auto& v) {
                                       EXPECT_EQ(v[0].category, "transport");
                                       // Naming the coffee keeps the sandwich in its old category.
                                       EXPECT_EQ(v[1].category, "restaurant");
                                     }},
                      CorrectionCase{"en", "I paid with my business card", 2,
                                     [](const auto& v) {
                                       // How something was paid is taken to hold for the whole
                                       // purchase, so both items move to the card.
                                       EXPECT_EQ(v[0].wallet, "Business card");
                                       EXPECT_EQ(v[1].wallet, "Business card");
                                     }},
                      CorrectionCase{"en", "make the first one recurring every week", 2,
                                     [](const auto& v) {
                                       EXPECT_TRUE(v[0].is_recurring);
                                       EXPECT_EQ(v[0].frequency, "weekly");
                                       // "The first one" limits the change, so the second item
                                       // must not become recurring as well.
                                       EXPECT_FALSE(v[1].is_recurring);
                                     }},
                      CorrectionCase{"en", "it's a debt to Sara", 1,
                                     [](const auto& v) {
                                       EXPECT_TRUE(v[0].is_debt);
                                       // As in a new sentence about a debt, the person is stored
                                       // in merchant.
                                       EXPECT_EQ(v[0].merchant, "Sara");
                                     }},
                      CorrectionCase{"en", "add a juice for 4 euros", 2,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 3u);
                                       // The new item is put at the end, so the places of the two
                                       // given items stay valid for a later "the second one".
                                       EXPECT_DOUBLE_EQ(v[2].amount, 4);
                                       EXPECT_EQ(v[2].item, "Juice");
                                       EXPECT_EQ(v[0].item, "Coffee");
                                     }},
                      CorrectionCase{"en", "call it espresso", 1,
                                     [](const auto& v) { EXPECT_EQ(v[0].item, "Espresso"); }},
                      CorrectionCase{"fr", "non, c'était 30 euros", 1,
                                     [](const auto& v) { EXPECT_DOUBLE_EQ(v[0].amount, 30); }},
                      CorrectionCase{"fr", "supprime le sandwich", 2,
                                     [](const auto& v) {
                                       ASSERT_EQ(v.size(), 1u);
                                       EXPECT_EQ(v[0].item, "Coffee");
                                     }},
                      CorrectionCase{"fr", "c'était en dirhams", 2,
                                     [](const auto& v) {
                                       // The plain "en dirhams" changes the currency of both items
                                       // and needs no amount beside it.
                                       EXPECT_EQ(v[0].currency, "MAD");
                                       EXPECT_EQ(v[1].currency, "MAD");
                                     }},
                      CorrectionCase{"es", "no, eran cuarenta y cinco euros", 1,
                                     [](const auto& v) { EXPECT_DOUBLE_EQ(v[0].amount, 45); }},
                      CorrectionCase{"es", "el segundo es cada mes", 2,
                                     [](const auto& v) {
                                       // "El segundo" selects by position here too, and "cada mes"
                                       // then makes only that item monthly.
                                       EXPECT_FALSE(v[0].is_recurring);
                                       EXPECT_TRUE(v[1].is_recurring);
                                       EXPECT_EQ(v[1].frequency, "monthly");
                                     }},
                      CorrectionCase{"ar", "لا، كانت ب خمسين درهم", 1, [](const auto& v) {
                                       EXPECT_DOUBLE_EQ(v[0].amount, 50);
                                       EXPECT_EQ(v[0].currency, "MAD");
                                     }}));

// The correction must start from the given item and replace only what was said. Interpreting the
// sentence afresh would also yield a sandwich for 8 euros, but would lose the merchant, note and
// wallet.
TEST(Corrections, KeepsEverythingNotMentioned) {
  auto given = two_items();
  // Set on the second item only, the one being corrected, so these values can come back only if
  // the old item was kept.
  given[1].merchant = "Paul's";
  given[1].note = "with Sara";
  auto out = apply_correction("the sandwich was 8 euros", given, context_for("en"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].merchant, "Paul's");
  EXPECT_EQ(out[1].note, "with Sara");
  EXPECT_EQ(out[1].wallet, "Personal");
  EXPECT_EQ(out[1].item, "Sandwich");
  EXPECT_EQ(out[0].item, "Coffee");
  EXPECT_DOUBLE_EQ(out[0].amount, 3);
}

// ---------------------------------------------------------------- calendar

TEST(Calendar, Weekdays) {
  // Monday counts as 1, so Wednesday is 3 and Thursday 4. The first day of 1970 checks the start
  // of Unix time, and 29 February a leap day.
  EXPECT_EQ(weekday_of({2025, 3, 12}), 3);
  EXPECT_EQ(weekday_of({1970, 1, 1}), 4);
  EXPECT_EQ(weekday_of({2024, 2, 29}), 4);
  // Stepping back from 1 March lands on the 28th, because 2025 is not a leap year; the next line
  // crosses a year's end in the other direction.
  EXPECT_EQ(add_days({2025, 3, 1}, -1).iso(), "2025-02-28");
  EXPECT_EQ(add_days({2024, 12, 31}, 1).iso(), "2025-01-01");
  // A well-formed string is not enough: the day is checked against the real length of the month in
  // that year. 30 February is refused even in a leap year, while the 29th is accepted.
  EXPECT_FALSE(parse_iso_date("2024-02-30").has_value());
  EXPECT_TRUE(parse_iso_date("2024-02-29").has_value());
}

}  // namespace

// ---------------------------------------------------------------- robustness

namespace {

// States what must hold for an interpreted item whatever was said, so it can judge sentences that
// have no known answer. The sentence is printed with a failure, since random input could not be
// recognised otherwise.
void expect_valid(const std::vector<DetectedItem>& items, const std::string& said) {
  for (const auto& it : items) {
    // The finite check catches digit strings too long for a useful number, and the comparison with
    // zero means that "0 euros" must not become an item.
    EXPECT_TRUE(std::isfinite(it.amount) && it.amount > 0) << said;
    EXPECT_FALSE(it.item.empty()) << said;
    EXPECT_TRUE(parse_iso_date(it.date).has_value()) << said << " -> " << it.date;
    // The two kinds exclude each other, the same rule as in the row where Sara is owed money every
    // month.
    EXPECT_FALSE(it.is_debt && it.is_recurring) << said;
    if (it.is_recurring) {
      // These four are the only frequencies an item may carry; a phrase for another interval must
      // not bring in a new word.
      EXPECT_TRUE(it.frequency == "weekly" || it.frequency == "monthly" ||
                  it.frequency == "quarterly" || it.frequency == "yearly")
          << said;
    }
    // An empty due date is allowed for debts and other items alike; one that is present must be a
    // real date.
    if (!it.due_date.empty()) {
      EXPECT_TRUE(parse_iso_date(it.due_date).has_value()) << said;
    }
  }
}

}  // namespace

// Joins random pieces into sentences and passes each through both entry points. Nothing is
// compared with an expected reading: the test looks for crashes, exceptions and results that break
// the general rules.
TEST(Robustness, RandomWordSoupNeverBreaksTheParser) {
  // Ordinary words of four languages are mixed with hard pieces: a very long run of nines, month
  // 13, 31/02, a year of far too many digits, blanks, and bytes that are not valid UTF-8, among
  // them the first two of the three bytes of "€". Words are picked by remainder of the list's
  // size, so adding or removing an entry changes the sentences of every round.
  const std::vector<std::string> pool = {"I",
                                         "paid",
                                         "owe",
                                         "me",
                                         "every",
                                         "month",
                                         "the",
                                         "3rd",
                                         "on",
                                         "yesterday",
                                         "euros",
                                         "$",
                                         "€",
                                         "د.م.",
                                         "EUR",
                                         "dirhams",
                                         "درهم",
                                         "و",
                                         "وثلاثين",
                                         "ربعمية",
                                         "twenty",
                                         "hundred",
                                         "and",
                                         "thousand",
                                         "million",
                                         "quatre",
                                         "vingt",
                                         "dix",
                                         "cuarenta",
                                         "y",
                                         "tres",
                                         "con",
                                         "5,80",
                                         "1 200",
                                         "43.20",
                                         "99999999999999999999999",
                                         "0",
                                         "-5",
                                         "14/02/2025",
                                         "2025-13-45",
                                         "31/02",
                                         "1/2/99999999999",
                                         "lundi",
                                         "dernier",
                                         "next",
                                         "Friday",
                                         "for",
                                         "by",
                                         "March",
                                         "the",
                                         "first",
                                         "lunch",
                                         "with",
                                         "Thomas",
                                         "café",
                                         "chez",
                                         "Carrefour",
                                         "Personal",
                                         "wallet",
                                         ",",
                                         ".",
                                         ";",
                                         "?",
                                         "¿",
                                         "،",
                                         "j'ai",
                                         "l'",
                                         "aujourd'hui",
                                         "hace",
                                         "días",
                                         "ago",
                                         "days",
                                         "remove",
                                         "second",
                                         "one",
                                         "point",
                                         "cents",
                                         "centimes",
                                         "\xff\xfe",
                                         "\xe2\x82",
                                         "",
                                         "  ",
                                         "\t",
                                         "a",
                                         "à",
                                         "un",
                                         "une",
                                         "كل",
                                         "شهر",
                                         "سلفت",
                                         "كيسالني",
                                         "the day before yesterday",
                                         "every 3 months",
                                         "il y a",
                                         "deux",
                                         "jours"};
  // The fixed seed repeats the same sentences on each run, so a failure can be reproduced. Using
  // rng() with a remainder, not a standard distribution, keeps them the same across standard
  // libraries as well.
  std::mt19937 rng(12345);
  auto ctx = context_for("en");
  for (int round = 0; round < 3000; ++round) {
    std::string said;
    // Gives 1 to 14 pieces, so a sentence always has at least one, though that piece may be the
    // empty string.
    int n = 1 + static_cast<int>(rng() % 14);
    for (int k = 0; k < n; ++k) {
      said += pool[rng() % pool.size()];
      // About one time in five the space is left out, so pieces run together, for example
      // "twentyeuros", and broken bytes end up right beside letters.
      said += (rng() % 5 == 0) ? "" : " ";
    }
    auto items = interpret_transcript(said, ctx);
    expect_valid(items, said);
    // The same text is now read as a correction. two_items() is built anew each round, so changes
    // cannot pile up from one sentence to the next.
    auto corrected = apply_correction(said, two_items(), ctx);
    // Two items go in, and the test accepts at most eight more, so a long sentence of amounts
    // cannot make the list grow without limit.
    EXPECT_LE(corrected.size(), 2u + 8u) << said;
    for (auto& it : corrected) {
      // Looser than expect_valid: only the amount is checked, and only for being finite.
      EXPECT_TRUE(std::isfinite(it.amount)) << said;
    }
    // Stops at the first failing round, so the log shows one sentence to look into and not
    // thousands.
    if (HasFailure()) break;
  }
}
