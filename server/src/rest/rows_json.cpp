#include "rest/rows_json.h"

#include <cctype>
#include <cstring>

namespace pennix::rest {

namespace {

void append_string(std::string& out, const char* s, std::size_t n) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the current run of characters that need no escape
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s + run, n - run);
  out.push_back('"');
}

bool is_json_number(const char* s, std::size_t n) {
  std::size_t i = 0;
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  if (s[i] == '0' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1]))) return false;
  while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  return i == n;
}

// "2026-01-02 03:04:05.123+00" → "2026-01-02T03:04:05.123+00:00", as json_agg writes it.
bool append_timestamptz(std::string& out, const char* s, std::size_t n) {
  if (n < 22 || !std::isdigit(static_cast<unsigned char>(s[0])) || s[10] != ' ') return false;
  std::string v(s, n);
  v[10] = 'T';
  auto sign = v.find_last_of("+-");
  if (sign == std::string::npos || sign < 19) return false;
  if (v.size() - sign == 3)
    v += ":00";
  else if (v.size() - sign != 6 && v.size() - sign != 9)
    return false;
  append_string(out, v.data(), v.size());
  return true;
}

// One-dimensional text[] output: {a,"b c",NULL} → ["a","b c",null].
bool append_text_array(std::string& out, const char* s, std::size_t n) {
  if (n < 2 || s[0] != '{' || s[n - 1] != '}') return false;
  out.push_back('[');
  std::size_t i = 1;
  bool first = true;
  if (n == 2) {
    out.push_back(']');
    return true;
  }
  while (i < n - 1) {
    if (!first) out.push_back(',');
    first = false;
    std::string item;
    bool quoted = false;
    if (s[i] == '{') return false;
    if (s[i] == '"') {
      quoted = true;
      ++i;
      while (i < n - 1 && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < n - 1) ++i;
        item.push_back(s[i++]);
      }
      if (i >= n - 1) return false;
      ++i;  // closing quote
    } else {
      while (i < n - 1 && s[i] != ',') item.push_back(s[i++]);
    }
    if (!quoted && item == "NULL")
      out += "null";
    else
      append_string(out, item.data(), item.size());
    if (i < n - 1) {
      if (s[i] != ',') return false;
      ++i;
    }
  }
  out.push_back(']');
  return true;
}

}  // namespace

std::optional<JsonKind> json_kind_for(const std::string& t) {
  if (t == "integer" || t == "bigint" || t == "smallint" || t == "numeric" || t == "real" ||
      t == "double precision" || t.rfind("numeric(", 0) == 0)
    return JsonKind::Number;
  if (t == "boolean") return JsonKind::Bool;
  if (t == "text" || t == "uuid" || t == "date" || t.rfind("character varying", 0) == 0)
    return JsonKind::String;
  if (t == "timestamp with time zone") return JsonKind::Timestamptz;
  if (t == "json" || t == "jsonb") return JsonKind::Json;
  if (t == "text[]") return JsonKind::TextArray;
  return std::nullopt;
}

std::optional<std::string> rows_to_json(const PGresult* result,
                                        const std::vector<OutputColumn>& columns) {
  const int nrows = PQntuples(result);
  if (PQnfields(result) != static_cast<int>(columns.size())) return std::nullopt;
  std::vector<std::string> keys;
  for (const auto& c : columns) {
    std::string k;
    append_string(k, c.name.data(), c.name.size());
    keys.push_back(k + ":");
  }
  std::size_t size = 2;
  for (int r = 0; r < nrows; ++r)
    for (std::size_t c = 0; c < columns.size(); ++c)
      size += static_cast<std::size_t>(PQgetlength(result, r, static_cast<int>(c))) +
              keys[c].size() + 8;
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (int r = 0; r < nrows; ++r) {
    if (r) out.push_back(',');
    out.push_back('{');
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c) out.push_back(',');
      out += keys[c];
      const int col = static_cast<int>(c);
      if (PQgetisnull(result, r, col)) {
        out += "null";
        continue;
      }
      const char* v = PQgetvalue(result, r, col);
      const std::size_t n = static_cast<std::size_t>(PQgetlength(result, r, col));
      switch (columns[c].kind) {
        case JsonKind::Number:
          if (is_json_number(v, n))
            out.append(v, n);
          else
            append_string(out, v, n);
          break;
        case JsonKind::Bool:
          out += (n == 1 && v[0] == 't') ? "true" : "false";
          break;
        case JsonKind::String:
          append_string(out, v, n);
          break;
        case JsonKind::Timestamptz:
          if (!append_timestamptz(out, v, n)) {
            if (n > 0 && std::isdigit(static_cast<unsigned char>(v[0]))) return std::nullopt;
            append_string(out, v, n);  // infinity, -infinity
          }
          break;
        case JsonKind::Json:
          out.append(v, n);
          break;
        case JsonKind::TextArray:
          if (!append_text_array(out, v, n)) return std::nullopt;
          break;
      }
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

}  // namespace pennix::rest
