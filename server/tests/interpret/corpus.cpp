/*
 * Turns tab-separated corpus text into cases and measures the interpreter against them.
 * read_corpus walks a file from top to bottom, carrying a context and a pattern name that
 * directives and comments change, and copies both into the cases that follow, so line order
 * matters. Expected items come from parse_item. score runs the interpreter on a sentence with its
 * stored context and hands the produced and expected items, paired by position, to difference.
 */
#include "corpus.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "text.h"

namespace pennix::corpus {

using functions::CategoryInfo;
using functions::DetectedItem;
using functions::InterpretContext;

namespace {

// Keeps empty parts and returns at least one element even for an empty string, which lets
// parse_categories read parts[0] unchecked. The separator must not be empty, or pos would never
// advance and the loop would not end.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t at = s.find(sep, pos);
    out.push_back(s.substr(pos, at - pos));
    if (at == std::string::npos) break;
    pos = at + sep.size();
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string blanks(std::string s) {
  for (auto& c : s) {
    if (c == '_') c = ' ';
  }
  return s;
}

// On false the item may be partly filled, and the reason carries no position; read_corpus puts the
// file and line in front of it.
bool parse_item(const std::string& text, DetectedItem& it, std::string& why) {
  std::istringstream in(text);
  std::string amount, currency, category, opt;
  if (!(in >> amount >> currency >> category)) {
    why = "an item needs an amount, a currency and a category";
    return false;
  }
  char* end = nullptr;
  it.amount = std::strtod(amount.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12x" leaves end at "x" and "abc" leaves
  // it at the start; both fail on *end. Zero and negative amounts fail the second test.
  if (*end || it.amount <= 0) {
    why = "not an amount: " + amount;
    return false;
  }
  it.currency = currency == "-" ? "" : currency;
  it.category = category == "-" ? "" : category;
  it.date = kToday.iso();
  while (in >> opt) {
    size_t eq = opt.find('=');
    if (eq == std::string::npos) {
      why = "expected key=value: " + opt;
      return false;
    }
    std::string k = opt.substr(0, eq), v = blanks(opt.substr(eq + 1));
    if (k == "wallet") {
      it.wallet = v;
    } else if (k == "date") {
      if (!functions::parse_iso_date(v)) {
        why = "not a date: " + v;
        return false;
      }
      it.date = v;
    } else if (k == "due") {
      it.due_date = v;
    } else if (k == "every") {
      it.is_recurring = true;
      it.frequency = v;
    } else if (k == "owe" || k == "owed" || k == "debt") {
      it.is_debt = true;
      it.merchant = v == "-" ? "" : v;
      // With debt= the direction stays empty, and difference then accepts only a produced debt
      // whose direction is empty too.
      it.debt_direction = k == "owe" ? "owed_by_me" : k == "owed" ? "owed_to_me" : "";
    } else {
      why = "unknown key: " + k;
      return false;
    }
  }
  return true;
}

std::vector<CategoryInfo> parse_categories(const std::string& spec) {
  std::vector<CategoryInfo> out;
  for (const auto& c : split(spec, "|")) {
    auto parts = split(trim(c), ":");
    CategoryInfo ci;
    ci.id = parts[0];
    if (parts.size() > 1) ci.names.push_back(parts[1]);
    if (parts.size() > 2) ci.description = parts[2];
    out.push_back(ci);
  }
  return out;
}

}  // namespace

InterpretContext starter_context() {
  InterpretContext c;
  // The same fixed day that parse_item gives undated items, so expected dates do not depend on
  // when the tests run.
  c.today = kToday;
  c.categories = parse_categories(
      "food:Food & Dining|groceries:Groceries|transport:Transport|shopping:Shopping|"
      "bills:Bills & Utilities|health:Health|entertainment:Entertainment|other:Other");
  c.wallets = {{"Personal", ""}, {"Business", ""}, {"Cash", ""}};
  c.currencies = {{"EUR",
                   "€",
                   "Euro",
                   {"euros", "euro", "يورو", "أورو", "balles", "pavos", "pavo", "اورو"},
                   true},
                  {"MAD",
                   "DH",
                   "Moroccan Dirham",
                   {"moroccan dirhams", "dirham marocain", "dirhams marocains", "dírham marroquí",
                    "dírhams marroquíes", "درهم مغربي", "درهمان مغربيان", "دراهم مغربية", "dirhams",
                    "dirham", "dirhames", "dírhams", "dh", "dhs", "درهم", "دراهم", "derham", "derhem", "drahem", "drahm",
                    "drham", "درهام", "دريهمات"},
                   true},
                  {"USD",
                   "$",
                   "US Dollar",
                   {"us dollars", "dollar des états-unis", "dollars des états-unis",
                    "dólar estadounidense", "dólares estadounidenses", "دولار أمريكي", "dollars",
                    "dollar", "bucks", "dólares", "dólar", "دولار", "دولارات", "buck"},
                   true}};
  return c;
}

// The error string is set on failure but not cleared on success, so callers pass an empty one. A
// malformed line also discards the cases already read: a file loads whole or not at all.
std::vector<Case> read_corpus(const std::string& path, std::string& error) {
  std::vector<Case> out;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return out;
  }
  InterpretContext ctx = starter_context();
  std::string line;
  std::string pattern;
  int n = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines count too, so the number matches the file; the test names are built
    // from it.
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    if (!t.empty() && t[0] == '#') {
      std::string c = trim(t.substr(1));
      if (c.rfind("pattern:", 0) == 0) pattern = trim(c.substr(8));
      continue;
    }
    if (t.empty()) continue;
    auto where = path + ":" + std::to_string(n) + ": ";
    if (t[0] == '@') {
      size_t sp = t.find(' ');
      // For "@wallets Cash" sp is 8 and the key is the 7 characters after "@". Without a space sp
      // is npos, and substr clamps the huge length to the end of the line.
      std::string key = t.substr(1, sp - 1),
                  val = sp == std::string::npos ? "" : trim(t.substr(sp));
      if (key == "categories") {
        ctx.categories = val == "starter" ? starter_context().categories : parse_categories(val);
      } else if (key == "wallets") {
        ctx.wallets.clear();
        for (const auto& w : split(val, "|")) ctx.wallets.push_back({trim(w), ""});
      } else if (key == "language") {
        ctx.language = val;
      } else {
        error = where + "unknown directive @" + key;
        return {};
      }
      continue;
    }
    // Searches the untrimmed line, because trimming would remove a tab at the end. A sentence with
    // an empty item column therefore gets past this check and fails in parse_item.
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      error = where + "no tab between the sentence and its items";
      return {};
    }
    Case c;
    if (line[0] == '!') {
      c.known_gap = true;
      line = line.substr(1);
      // Dropping the "!" moved the tab one place to the left.
      tab = line.find('\t');
    }
    c.file = path;
    c.line = n;
    c.pattern = pattern;
    c.sentence = trim(line.substr(0, tab));
    // A copy, so later directives leave this case's context alone.
    c.context = ctx;
    std::string items = trim(line.substr(tab + 1));
    // "none" leaves expected empty: the sentence must produce no items.
    if (items != "none") {
      for (const auto& part : split(items, "||")) {
        DetectedItem it;
        std::string why;
        if (!parse_item(trim(part), it, why)) {
          error = where + why;
          return {};
        }
        c.expected.push_back(it);
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::string describe(const DetectedItem& i) {
  std::ostringstream o;
  o << i.amount << " " << (i.currency.empty() ? "-" : i.currency) << " "
    << (i.category.empty() ? "-" : i.category);
  if (!i.wallet.empty()) o << " wallet=" << i.wallet;
  o << " date=" << i.date;
  if (i.is_recurring) o << " every=" << i.frequency;
  if (i.is_debt) {
    o << (i.debt_direction == "owed_by_me"   ? " owe="
          : i.debt_direction == "owed_to_me" ? " owed="
                                             : " debt=")
      << (i.merchant.empty() ? "-" : i.merchant);
  }
  if (!i.due_date.empty()) o << " due=" << i.due_date;
  o << "  [" << i.item << "]";
  return o.str();
}

std::string difference(const DetectedItem& e, const DetectedItem& g) {
  std::string d;
  auto diff = [&](const char* what, const std::string& a, const std::string& b) {
    if (a != b) d += std::string(what) + ": expected '" + a + "', got '" + b + "'; ";
  };
  if (std::fabs(e.amount - g.amount) > 1e-6) {
    std::ostringstream o;
    o << "amount: expected " << e.amount << ", got " << g.amount << "; ";
    d += o.str();
  }
  diff("currency", e.currency, g.currency);
  if (!e.is_debt) diff("category", e.category, g.category);  // a debt has no category
  diff("wallet", e.wallet, g.wallet);
  diff("date", e.date, g.date);
  // Folds the flag and the frequency into one value, so a monthly item produced as a single one
  // reads "expected 'monthly', got 'no'".
  diff("recurring", e.is_recurring ? e.frequency : "no", g.is_recurring ? g.frequency : "no");
  diff("debt", e.is_debt ? "yes " + e.debt_direction : "no",
       g.is_debt ? "yes " + g.debt_direction : "no");
  // When just one side is a debt, the line above has already reported it.
  if (e.is_debt && g.is_debt)
    diff("person", functions::text::fold(e.merchant), functions::text::fold(g.merchant));
  diff("due", e.due_date, g.due_date);
  return d;
}

Score score(const std::vector<Case>& cases) {
  Score s;
  for (const auto& c : cases) {
    auto got = functions::interpret_transcript(c.sentence, c.context);
    // Taking the larger count makes missing and surplus items both cost: 2 expected, 3 produced
    // and 2 matching scores 2 of 3. Since pairing is by position, a surplus item at the front also
    // shifts the later ones out of step.
    s.total += std::max(got.size(), c.expected.size());
    for (size_t i = 0; i < std::min(got.size(), c.expected.size()); ++i) {
      if (difference(c.expected[i], got[i]).empty()) ++s.right;
    }
  }
  return s;
}

}  // namespace pennix::corpus
