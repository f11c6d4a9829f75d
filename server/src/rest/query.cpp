/*
 * Parses request parameters into a Query and Prefer headers into a Prefer. Parameters are taken in
 * request order: a few reserved keys have their own handling, and any other key is read as a
 * filter on the column it names. The comma-separated forms share one splitter that respects quotes
 * and parentheses, and column names and aliases go through one parser that rejects syntax outside
 * the subset. The first error is returned in place of the partly filled Query, whereas Prefer
 * entries that are not recognised are skipped.
 */
#include "rest/query.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pennix::rest {

namespace {

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Splits on commas outside double quotes and parentheses.
std::vector<std::string> split_top(const std::string& text) {
  // Quotes stay in the pieces for the callers to strip: a,"b,c",d(e,f) gives three pieces, the
  // second still quoted. Empty text gives one empty piece rather than none, so an empty select or
  // order ends as a parse error in parse_name.
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  int depth = 0;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    if (c == ',' && !quoted && depth == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

// A bare or double-quoted name; nullopt when it holds syntax this subset does not support.
std::optional<std::string> parse_name(const std::string& raw) {
  std::string s = trim(raw);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    // Inside quotes the reserved characters are allowed, so "a.b" in quotes is the name a.b, while
    // a bare a.b is refused below. A quote within the quotes is refused too, as escapes are not
    // read.
    std::string inner = s.substr(1, s.size() - 2);
    if (inner.empty() || inner.find('"') != std::string::npos) return std::nullopt;
    return inner;
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c == '"' || c == ',' || c == '(' || c == ')' || c == ':' || c == '.' || c == '>' ||
        c == '!' || std::isspace(static_cast<unsigned char>(c)))
      return std::nullopt;
  return s;
}

// from_chars accepts neither leading spaces nor a plus sign and reports overflow through ec.
// Comparing the end pointer refuses trailing text such as 10x, and the last test refuses negative
// numbers.
bool parse_count(const std::string& s, long long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

std::optional<ParseError> parse_select(const std::string& text, Query& q) {
  for (const auto& part : split_top(text)) {
    std::string item = trim(part);
    if (item == "*") {
      q.select.push_back({"*", ""});
      continue;
    }
    SelectItem si;
    // alias:column, but not a cast (::)
    auto colon = item.find(':');
    // The alias comes first: total:amount selects amount under the name total. For amount::text
    // the first colon belongs to the cast, so the whole item goes to parse_name, which refuses it
    // for its colons.
    if (colon != std::string::npos && item.compare(colon, 2, "::") != 0) {
      auto alias = parse_name(item.substr(0, colon));
      auto col = parse_name(item.substr(colon + 1));
      if (!alias || !col)
        return ParseError{"\"failed to parse select parameter (" + text + ")\"",
                          "unexpected item " + item};
      si = {*col, *alias};
    } else {
      auto col = parse_name(item);
      if (!col)
        return ParseError{"\"failed to parse select parameter (" + text + ")\"",
                          "unexpected item " + item};
      si = {*col, ""};
    }
    q.select.push_back(si);
  }
  return std::nullopt;
}

std::optional<ParseError> parse_order(const std::string& text, Query& q) {
  for (const auto& part : split_top(text)) {
    std::string item = trim(part);
    // column[.asc|.desc][.nullsfirst|.nullslast]; a quoted column may contain dots.
    std::string name_part = item, mods;
    // The name ends at the closing quote and not at the first dot, so "a.b".desc gives the column
    // a.b and the modifiers .desc.
    if (!item.empty() && item[0] == '"') {
      auto close = item.find('"', 1);
      if (close == std::string::npos)
        return ParseError{"\"failed to parse order (" + text + ")\"", item};
      name_part = item.substr(0, close + 1);
      mods = item.substr(close + 1);
    } else {
      auto dot = item.find('.');
      name_part = item.substr(0, dot);
      mods = dot == std::string::npos ? "" : item.substr(dot);
    }
    auto name = parse_name(name_part);
    if (!name) return ParseError{"\"failed to parse order (" + text + ")\"", item};
    OrderTerm t{*name, false, Nulls::Default};
    std::vector<std::string> ms;
    std::size_t pos = 0;
    // Each modifier must begin with a dot: .desc.nullslast gives desc and nullslast, while text
    // directly after a closing quote is an error.
    while (pos < mods.size()) {
      if (mods[pos] != '.') return ParseError{"\"failed to parse order (" + text + ")\"", item};
      auto next = mods.find('.', pos + 1);
      ms.push_back(
          mods.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
      pos = next == std::string::npos ? mods.size() : next;
    }
    if (ms.size() > 2) return ParseError{"\"failed to parse order (" + text + ")\"", item};
    for (std::size_t i = 0; i < ms.size(); ++i) {
      const std::string& m = ms[i];
      // A direction counts only in first place, so nullslast.desc is refused, but nullslast may
      // stand alone.
      if (i == 0 && (m == "asc" || m == "desc"))
        t.descending = m == "desc";
      else if (m == "nullsfirst")
        t.nulls = Nulls::First;
      else if (m == "nullslast")
        t.nulls = Nulls::Last;
      else
        return ParseError{"\"failed to parse order (" + text + ")\"", item};
    }
    q.order.push_back(t);
  }
  return std::nullopt;
}

std::optional<ParseError> parse_filter(const std::string& key, const std::string& raw, Query& q) {
  auto name = parse_name(key);
  // The bare words or and and would pass parse_name, so they are refused by hand; otherwise a
  // logical group would be read as a filter on a column of that name.
  if (!name || key == "or" || key == "and" || key == "not.or" || key == "not.and")
    return ParseError{"\"failed to parse filter (" + key + ")\"", "unsupported filter " + key};
  Filter f;
  f.column = *name;
  std::string rest = raw;
  if (rest.rfind("not.", 0) == 0) {
    f.negate = true;
    rest = rest.substr(4);
  }
  // Only the first dot after the optional not. separates operator from value, so not.eq.1.5 gives
  // negate, eq and the value 1.5.
  auto dot = rest.find('.');
  if (dot == std::string::npos)
    return ParseError{"\"failed to parse filter (" + raw + ")\"", "unexpected end of input"};
  f.op = rest.substr(0, dot);
  std::string val = rest.substr(dot + 1);
  // A closed list: a Filter reaches the Query only with one of these operators in op.
  static const std::vector<std::string> ops = {"eq",  "neq",  "gt",    "gte", "lt",
                                               "lte", "like", "ilike", "is",  "in"};
  if (std::find(ops.begin(), ops.end(), f.op) == ops.end())
    return ParseError{"\"failed to parse filter (" + raw + ")\"", "unknown operator " + f.op};
  if (f.op == "is") {
    std::string v = lower(val);
    if (v != "null" && v != "true" && v != "false" && v != "unknown")
      return ParseError{"\"failed to parse filter (" + raw + ")\"",
                        "is accepts null, true, false or unknown"};
    f.value = v;
  } else if (f.op == "in") {
    if (val.size() < 2 || val.front() != '(' || val.back() != ')')
      return ParseError{"\"failed to parse filter (" + raw + ")\"",
                        "in needs a list in parentheses"};
    std::string inner = val.substr(1, val.size() - 2);
    // split_top returns one empty piece for empty text, so without this test in.() would hold one
    // empty string instead of no values.
    if (!inner.empty())
      for (auto& item : split_top(inner)) {
        std::string v = item;
        // Quotes protect commas: in.("a,b",c) gives the values a,b and c. Items are not trimmed,
        // so spaces around them stay part of the value.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        f.values.push_back(v);
      }
  } else {
    f.value = val;
  }
  q.filters.push_back(std::move(f));
  return std::nullopt;
}

}  // namespace

std::variant<Query, ParseError> parse_query(const Params& params) {
  Query q;
  // A repeated select, order, on_conflict or filter adds to what came before, while a repeated
  // limit, offset or columns replaces it.
  for (const auto& [key, value] : params) {
    std::optional<ParseError> err;
    if (key == "select") {
      err = parse_select(value, q);
    } else if (key == "order") {
      err = parse_order(value, q);
    } else if (key == "limit" || key == "offset") {
      long long n = 0;
      if (!parse_count(value, n))
        return ParseError{"\"failed to parse " + key + " parameter (" + value + ")\"", ""};
      (key == "limit" ? q.limit : q.offset) = n;
    } else if (key == "on_conflict") {
      for (auto& part : split_top(value)) {
        auto name = parse_name(part);
        if (!name) return ParseError{"\"failed to parse on_conflict (" + value + ")\"", part};
        q.on_conflict.push_back(*name);
      }
    } else if (key == "columns") {
      std::vector<std::string> cols;
      for (auto& part : split_top(value)) {
        auto name = parse_name(part);
        if (!name) return ParseError{"\"failed to parse columns parameter (" + value + ")\"", part};
        cols.push_back(*name);
      }
      // Assigned only once the whole list has parsed; the optional stays unset when the parameter
      // is absent.
      q.columns = cols;
    } else if (key == "apikey") {
      // Skipped by name, since any key not listed here would become a column filter.
      continue;
    } else {
      err = parse_filter(key, value, q);
    }
    if (err) return *err;
  }
  return q;
}

// Entries are lower-cased whole, and those without an equals sign are ignored. When a preference
// is repeated, across headers or within one, the last wins. Values are kept without checking, so
// callers must expect words outside the lists given for Prefer; for missing, only the value
// default turns the flag on.
Prefer parse_prefer(const std::vector<std::string>& header_values) {
  Prefer p;
  for (const auto& header : header_values)
    for (auto& part : split_top(header)) {
      std::string item = lower(trim(part));
      auto eq = item.find('=');
      if (eq == std::string::npos) continue;
      std::string k = trim(item.substr(0, eq)), v = trim(item.substr(eq + 1));
      if (k == "return")
        p.return_kind = v;
      else if (k == "resolution")
        p.resolution = v;
      else if (k == "count")
        p.count = v;
      else if (k == "missing")
        p.missing_default = v == "default";
    }
  return p;
}

}  // namespace pennix::rest
