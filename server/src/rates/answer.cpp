/*
 * Turns the body of an exchange-rate answer into a Snapshot of rates per US dollar, or into a text
 * saying why it was refused. read_answer picks the format from the first significant character.
 * XML goes through XmlReader, a small forward parser whose callbacks collect euro rates by day,
 * and the latest day is converted to dollars. JSON is expected to be per dollar already and is
 * copied after checks. One bad entry among the rates being used refuses the whole answer, so a
 * partial Snapshot is not returned. The calendar helpers work on YYYY-MM-DD text in UTC.
 */
#include "rates/answer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace pennix::rates {

namespace {

// Tests the form alone, three capital ASCII letters; whether such a currency exists is not
// checked.
bool is_code(std::string_view s) {
  return s.size() == 3 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The whole text as a decimal number, or nothing ("1,08", "", " 1" and "1x" are not numbers).
// "inf" and "nan" read as such: a number that is no rate is the policy's to refuse.
std::optional<double> number(std::string_view s) {
  double v = 0;
  if (s.empty()) return std::nullopt;
  // from_chars ignores the locale, so the decimal separator is a point on every machine. Stopping
  // before the end of the text, or a value out of range for a double, gives nothing.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// --- XML ----------------------------------------------------------------------------------
// Just enough XML for a reference-rates file: elements, attributes, the five named entities,
// declarations, comments and character data. A document type (and so any entity of its own) is
// refused, and so is anything unbalanced: a file cut short does not read.

struct Element {
  std::string name;  // local name, without a namespace prefix
  std::map<std::string, std::string> attributes;
};

// Holds a view of the text and one forward cursor, so the text must outlive the reader and a
// reader serves for one run. Errors are found along the way: callbacks may already have received
// elements when run returns a problem, and what they collected counts only if it returns nothing.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  // Calls on_open for every element (before its children) and on_close after them.
  template <typename Open, typename Close>
  std::optional<std::string> run(Open&& on_open, Close&& on_close) {
    // End tags are matched on the full name, so <a:x></b:x> is a mismatch although both local
    // names are "x".
    std::vector<std::string> open;  // qualified names
    bool root_seen = false;
    while (i_ < s_.size()) {
      if (s_[i_] != '<') {
        const std::size_t next = s_.find('<', i_);
        const std::string_view text =
            s_.substr(i_, next == std::string_view::npos ? s_.npos : next - i_);
        // White space may stand around the root element. Text inside an element is skipped without
        // being decoded or reported.
        if (open.empty() && !std::all_of(text.begin(), text.end(), space))
          return "text outside the document element";
        i_ = next == std::string_view::npos ? s_.size() : next;
        continue;
      }
      // The order of these tests matters: comments and CDATA also begin with "<!", so they must be
      // recognised before the branch that refuses declarations.
      if (starts("<?")) {
        if (!skip_past("?>")) return "unterminated declaration";
      } else if (starts("<!--")) {
        if (!skip_past("-->")) return "unterminated comment";
      } else if (starts("<![CDATA[")) {
        if (open.empty()) return "character data outside the document element";
        if (!skip_past("]]>")) return "unterminated character data";
      } else if (starts("<!")) {
        return "document type declarations are not accepted";
      } else if (starts("</")) {
        i_ += 2;
        const std::string name = read_name();
        skip_space();
        if (name.empty() || i_ >= s_.size() || s_[i_] != '>') return "malformed end tag";
        ++i_;
        if (open.empty() || open.back() != name) return "mismatched end tag </" + name + ">";
        open.pop_back();
        on_close();
      } else {
        ++i_;
        const std::string name = read_name();
        if (name.empty()) return "malformed tag";
        if (open.empty() && root_seen) return "more than one document element";
        root_seen = true;
        Element e{local(name), {}};
        bool empty = false;
        // A round ends the tag, returns an error or consumes one attribute. A stray '/' gives an
        // empty name and is refused, so the loop cannot stall.
        for (;;) {
          skip_space();
          if (i_ >= s_.size()) return "document ends inside a tag";
          if (s_[i_] == '>') {
            ++i_;
            break;
          }
          if (starts("/>")) {
            i_ += 2;
            empty = true;
            break;
          }
          const std::string attr = read_name();
          skip_space();
          if (attr.empty() || i_ >= s_.size() || s_[i_] != '=') return "malformed attribute";
          ++i_;
          skip_space();
          if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return "malformed attribute";
          const char quote = s_[i_++];
          const std::size_t end = s_.find(quote, i_);
          if (end == std::string_view::npos) return "document ends inside an attribute";
          auto value = decode(s_.substr(i_, end - i_));
          if (!value) return "unknown entity in an attribute";
          i_ = end + 1;
          // Uniqueness is judged on the local name, so a:time and b:time in one tag count as a
          // repeat.
          if (!e.attributes.emplace(local(attr), std::move(*value)).second)
            return "repeated attribute " + attr;
        }
        on_open(e);
        // An element such as <x/> has no end tag to come, so it is closed here and not put on the
        // stack, keeping open and close calls paired.
        if (empty)
          on_close();
        else
          open.push_back(name);
      }
    }
    if (!root_seen) return "no document element";
    if (!open.empty()) return "document ends before </" + open.back() + ">";
    return std::nullopt;
  }

 private:
  // i_ stays at or below s_.size(); beyond it, substr would throw.
  bool starts(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
  bool skip_past(std::string_view end) {
    const std::size_t at = s_.find(end, i_);
    if (at == std::string_view::npos) return false;
    i_ = at + end.size();
    return true;
  }
  void skip_space() {
    while (i_ < s_.size() && space(s_[i_])) ++i_;
  }
  // May return an empty name when the cursor is already on a delimiter; the callers treat that as
  // malformed.
  std::string read_name() {
    const std::size_t from = i_;
    while (i_ < s_.size() && !space(s_[i_]) && s_[i_] != '>' && s_[i_] != '/' && s_[i_] != '=' &&
           s_[i_] != '<' && s_[i_] != '"' && s_[i_] != '\'')
      ++i_;
    return std::string(s_.substr(from, i_ - from));
  }
  // "p:Cube" becomes "Cube", and a name without a colon is returned unchanged.
  static std::string local(const std::string& name) {
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  }
  // Replaces entities in a single pass, so "&amp;lt;" yields "&lt;" and is not decoded again.
  // Numeric references such as "&#65;" are refused, as is a bare '&' or a '<'.
  static std::optional<std::string> decode(std::string_view v) {
    static const std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < v.size();) {
      if (v[i] == '<') return std::nullopt;
      if (v[i] != '&') {
        out += v[i++];
        continue;
      }
      bool known = false;
      for (auto [name, c] : kNamed)
        if (v.substr(i, name.size()) == name) {
          out += c;
          i += name.size();
          known = true;
          break;
        }
      if (!known) return std::nullopt;
    }
    return out;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::variant<Snapshot, std::string> read_xml(std::string_view body) {
  // Every dated Cube with the rates directly inside it; rates per euro.
  struct Day {
    std::string time;
    std::vector<std::pair<std::string, std::string>> rates;
  };
  std::vector<Day> days;
  std::vector<int> kinds;  // per open element: 0 other, 1 dated Cube, 2 rate Cube
  // A problem does not stop the reader. The rest is still parsed, so malformed XML is reported in
  // preference to unexpected content.
  std::optional<std::string> problem;
  auto open = [&](const Element& e) {
    int kind = 0;
    if (e.name == "Cube") {
      const auto time = e.attributes.find("time");
      const auto currency = e.attributes.find("currency");
      const auto rate = e.attributes.find("rate");
      if (time != e.attributes.end()) {
        kind = 1;
        // A Cube with neither a time nor a currency or rate has kind 0, so a plain wrapper Cube
        // around the dated ones is accepted.
        if (!kinds.empty() && kinds.back() != 0) problem = "a dated Cube inside another Cube";
        days.push_back({time->second, {}});
      } else if (currency != e.attributes.end() || rate != e.attributes.end()) {
        kind = 2;
        if (currency == e.attributes.end() || rate == e.attributes.end())
          problem = "a rate Cube without its currency or rate";
        else if (kinds.empty() || kinds.back() != 1)
          problem = "a rate outside a dated Cube";
        else
          days.back().rates.emplace_back(currency->second, rate->second);
      }
    }
    if (!problem) kinds.push_back(kind);
  };
  auto close = [&] {
    // After a problem, open stops pushing while close still runs for each element, so the stack
    // can run out early. Popping an empty vector would be undefined.
    if (!kinds.empty()) kinds.pop_back();
  };
  XmlReader reader(body);
  if (auto bad = reader.run(open, close)) return "malformed XML: " + *bad;
  if (problem) return "unexpected XML content: " + *problem;
  if (days.empty()) return "no dated Cube in the XML answer";
  const Day* latest = &days.front();
  for (const auto& d : days) {
    if (!is_calendar_day(d.time))
      return "a Cube time is not a YYYY-MM-DD day: " + d.time.substr(0, 40);
    // YYYY-MM-DD text compares in date order, so plain string comparison finds the latest day.
    // When two entries share that day, the first one is kept.
    if (d.time > latest->time) latest = &d;
  }
  if (latest->rates.empty()) return "no rates in the XML answer";

  std::map<std::string, double> per_eur;
  // The map sorts by code, so this list preserves the order of the document for the result.
  std::vector<std::string> order;
  for (const auto& [code, text] : latest->rates) {
    if (!is_code(code)) return "not a currency code: " + code.substr(0, 40);
    const auto v = number(text);
    if (!v) return "not a number: rate of " + code;
    if (code == "EUR") return "a rate for EUR in euro reference rates";
    auto [it, fresh] = per_eur.emplace(code, *v);
    // An identical repeat is ignored, while a repeat with another value refuses the answer because
    // neither can be preferred.
    if (!fresh) {
      if (it->second != *v) return "two different rates for " + code;
      continue;
    }
    order.push_back(code);
  }
  const auto usd = per_eur.find("USD");
  if (usd == per_eur.end()) return "no USD rate to convert euro rates with";
  const double dollars_per_euro = usd->second;
  // This rate divides the others, so zero, negative, infinite and NaN values must be stopped
  // before the conversion.
  if (!std::isfinite(dollars_per_euro) || dollars_per_euro <= 0)
    return "the USD rate is not a positive number";
  Snapshot s;
  s.as_of = latest->time;
  // The euro is the base: one euro is `dollars_per_euro` dollars.
  s.per_usd.emplace_back("EUR", 1.0 / dollars_per_euro);
  // With USD at 1.08 and GBP at 0.864 per euro, GBP becomes 0.864 / 1.08 = 0.8 per dollar and EUR
  // about 0.926. USD itself is left out, being the basis.
  for (const auto& code : order)
    if (code != "USD") s.per_usd.emplace_back(code, per_eur[code] / dollars_per_euro);
  return s;
}

// --- JSON ---------------------------------------------------------------------------------

std::variant<Snapshot, std::string> read_json(std::string_view body, const std::string& today) {
  nlohmann::json doc;
  try {
    // The last two arguments make the parser throw on bad input and reject comments.
    doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, true, false);
  } catch (const std::exception&) {
    return "malformed JSON";
  }
  if (!doc.is_object()) return "the JSON answer is not an object";
  Snapshot s;
  // Two shapes are read: an object with "rates" and "date" members, or a flat object of codes and
  // rates. In the flat shape every member must be a currency, so an extra "date" is refused as a
  // bad code.
  const nlohmann::json* rates = &doc;
  if (doc.contains("rates")) {
    rates = &doc["rates"];
    if (!rates->is_object()) return "\"rates\" is not an object";
    const auto date = doc.find("date");
    if (date == doc.end() || !date->is_string()) return "no \"date\" beside \"rates\"";
    s.as_of = date->get<std::string>();
    if (!is_calendar_day(s.as_of)) return "\"date\" is not a YYYY-MM-DD day";
    const auto base = doc.find("base");
    // "base" may be absent, and the rates are then taken as per dollar. If present, it must be the
    // string "USD".
    if (base != doc.end() && !(base->is_string() && base->get<std::string>() == "USD"))
      return "rates are not per US dollar (\"base\" is not \"USD\")";
  } else {
    // The flat shape carries no date, so the caller's day is used.
    s.as_of = today;
  }
  if (rates->empty()) return "no rates in the JSON answer";
  for (const auto& [code, value] : rates->items()) {
    if (!is_code(code)) return "not a currency code: " + code.substr(0, 40);
    // Rates must be JSON numbers here; a quoted "0.92" is refused, unlike in XML, where attribute
    // values are text.
    if (!value.is_number()) return "not a number: rate of " + code;
    const double v = value.get<double>();
    if (code == "USD") {
      // The basis itself: anything but 1 means the rates are on another basis.
      if (v != 1.0) return "the USD rate is not 1: the rates are not per US dollar";
      continue;
    }
    s.per_usd.emplace_back(code, v);
  }
  // An object holding just "USD": 1 passes the loop without adding a rate, so emptiness is tested
  // again.
  if (s.per_usd.empty()) return "no rates in the JSON answer";
  return s;
}

}  // namespace

// The length and dash tests come first, so the fixed offsets below stay inside the text.
// "2024-2-5" fails on length, and "2024-02-30" fails in ok() because the day does not exist.
bool is_calendar_day(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  int y = 0;
  unsigned m = 0, d = 0;
  auto part = [&](std::size_t from, std::size_t len, auto& out) {
    auto [end, ec] = std::from_chars(t.data() + from, t.data() + from + len, out);
    // The number must fill its slot, so a day of "1x" is refused though it starts with a digit.
    return ec == std::errc() && end == t.data() + from + len;
  };
  if (!part(0, 4, y) || !part(5, 2, m) || !part(8, 2, d)) return false;
  return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m},
                                     std::chrono::day{d}}
      .ok();
}

// Rounds the system clock down to a whole UTC day, so the local time zone has no influence.
std::string utc_today() {
  const std::chrono::year_month_day today{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(today.year()),
                static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
  return buf;
}

// Expects a day that is_calendar_day accepts; stoi throws on text that is not a number. Counting
// in sys_days handles month ends and leap years: "2024-02-28" plus 2 is "2024-03-01". A negative
// count goes back.
std::string add_days(const std::string& day, int days) {
  int y = std::stoi(day.substr(0, 4));
  unsigned m = static_cast<unsigned>(std::stoi(day.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(day.substr(8, 2)));
  const std::chrono::sys_days base{std::chrono::year{y} / std::chrono::month{m} /
                                   std::chrono::day{d}};
  const std::chrono::year_month_day out{base + std::chrono::days{days}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(out.year()),
                static_cast<unsigned>(out.month()), static_cast<unsigned>(out.day()));
  return buf;
}

// today is used for a flat JSON answer, which has no date of its own; XML carries its own days. An
// answer of nothing but a byte-order mark and white space counts as empty.
std::variant<Snapshot, std::string> read_answer(std::string_view body, const std::string& today) {
  std::size_t first = 0;
  // A byte-order mark and white space may come first.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") first = 3;
  while (first < body.size() && space(body[first])) ++first;
  if (first == body.size()) return "empty answer";
  if (body[first] == '<') return read_xml(body.substr(first));
  if (body[first] == '{') return read_json(body.substr(first), today);
  return "the answer is neither XML nor JSON";
}

}  // namespace pennix::rates
