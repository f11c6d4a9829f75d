#include "rest/rows_json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pennix::rest {

namespace {

// For each byte, 0 when it stands for itself in a JSON string, else the letter after the
// backslash ('u' for \u00XX). The same set PostgreSQL's JSON output escapes.
struct EscapeTable {
  char code[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) code[c] = 'u';
    code[static_cast<unsigned char>('"')] = '"';
    code[static_cast<unsigned char>('\\')] = '\\';
    code[static_cast<unsigned char>('\n')] = 'n';
    code[static_cast<unsigned char>('\r')] = 'r';
    code[static_cast<unsigned char>('\t')] = 't';
    code[static_cast<unsigned char>('\b')] = 'b';
    code[static_cast<unsigned char>('\f')] = 'f';
  }
};
constexpr EscapeTable kEscape;

// Whether any of the eight bytes in `w` needs an escape: a control character, '"' or '\'.
// Bytes of multi-byte UTF-8 characters (high bit set) never do.
inline bool word_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
  return (below_space | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) != 0;
}

// Writes one byte of a string's content, escaped when it must be. At most 6 bytes.
inline char* put_char(char* p, unsigned char c) {
  const char e = kEscape.code[c];
  if (!e) {
    *p++ = static_cast<char>(c);
    return p;
  }
  *p++ = '\\';
  if (e != 'u') {
    *p++ = e;
    return p;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::memcpy(p, "u00", 3);
  p[3] = hex[c >> 4];
  p[4] = hex[c & 15];
  return p + 5;
}

// A quoted JSON string; at most 6n + 2 bytes. Runs of eight bytes with nothing to escape are
// copied as one word.
char* put_string(char* p, const char* s, std::size_t n) {
  *p++ = '"';
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (word_needs_escape(w)) break;
      std::memcpy(p, &w, 8);
      p += 8;
      i += 8;
    }
    const std::size_t stop = std::min(n, i + 8);
    for (; i < stop; ++i) p = put_char(p, static_cast<unsigned char>(s[i]));
  }
  *p++ = '"';
  return p;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_json_number(const char* s, std::size_t n) {
  std::size_t i = 0;
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !is_digit(s[i])) return false;
  if (s[i] == '0' && i + 1 < n && is_digit(s[i + 1])) return false;
  while (i < n && is_digit(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !is_digit(s[i])) return false;
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !is_digit(s[i])) return false;
    while (i < n && is_digit(s[i])) ++i;
  }
  return i == n;
}

// "2026-01-02 03:04:05.123+00" → "2026-01-02T03:04:05.123+00:00", as json_agg writes it. The
// offset is +HH, +HH:MM or +HH:MM:SS; anything else (a BC date, a year past 9999) is not
// handled here. At most n + 5 bytes.
bool put_timestamptz(char*& p, const char* s, std::size_t n) {
  if (n < 22 || !is_digit(s[0]) || s[10] != ' ') return false;
  std::size_t sign = n;
  while (sign > 19 && s[sign - 1] != '+' && s[sign - 1] != '-') --sign;
  if (sign <= 19) return false;
  --sign;  // at the sign
  const std::size_t tail = n - sign;
  if (tail != 3 && tail != 6 && tail != 9) return false;
  for (std::size_t i = sign + 1; i < n; ++i)
    if ((i - sign) % 3 == 0 ? s[i] != ':' : !is_digit(s[i])) return false;
  *p++ = '"';
  std::memcpy(p, s, 10);
  p[10] = 'T';
  std::memcpy(p + 11, s + 11, n - 11);
  p += n;
  if (tail == 3) {
    std::memcpy(p, ":00", 3);
    p += 3;
  }
  *p++ = '"';
  return true;
}

// One-dimensional text[] output: {a,"b c",NULL} → ["a","b c",null]. At most 8n + 2 bytes.
bool put_text_array(char*& p, const char* s, std::size_t n) {
  if (n < 2 || s[0] != '{' || s[n - 1] != '}') return false;
  *p++ = '[';
  const std::size_t end = n - 1;
  std::size_t i = 1;
  bool first = true;
  while (i < end) {
    if (!first) *p++ = ',';
    first = false;
    if (s[i] == '{') return false;
    if (s[i] == '"') {
      ++i;
      *p++ = '"';
      while (i < end && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < end) ++i;
        p = put_char(p, static_cast<unsigned char>(s[i++]));
      }
      if (i >= end) return false;
      ++i;  // closing quote
      *p++ = '"';
    } else {
      const std::size_t start = i;
      while (i < end && s[i] != ',') ++i;
      if (i - start == 4 && std::memcmp(s + start, "NULL", 4) == 0) {
        std::memcpy(p, "null", 4);
        p += 4;
      } else {
        *p++ = '"';
        for (std::size_t k = start; k < i; ++k) p = put_char(p, static_cast<unsigned char>(s[k]));
        *p++ = '"';
      }
    }
    if (i < end) {
      if (s[i] != ',') return false;
      ++i;
    }
  }
  *p++ = ']';
  return true;
}

// The most bytes a value of n bytes of text can take as JSON.
std::size_t bound(JsonKind kind, std::size_t n) {
  switch (kind) {
    case JsonKind::Bool:
      return 5;
    case JsonKind::Plain:
    case JsonKind::Json:
      return n + 2;
    case JsonKind::Timestamptz:
    case JsonKind::Number:
    case JsonKind::String:
      return 6 * n + 2;
    case JsonKind::TextArray:
      return 8 * n + 2;
  }
  return 8 * n + 2;
}

}  // namespace

std::optional<JsonKind> json_kind_for(const std::string& t) {
  if (t == "integer" || t == "bigint" || t == "smallint" || t == "numeric" || t == "real" ||
      t == "double precision" || t.rfind("numeric(", 0) == 0)
    return JsonKind::Number;
  if (t == "boolean") return JsonKind::Bool;
  if (t == "text" || t.rfind("character varying", 0) == 0) return JsonKind::String;
  if (t == "uuid" || t == "date") return JsonKind::Plain;
  if (t == "timestamp with time zone") return JsonKind::Timestamptz;
  if (t == "json" || t == "jsonb") return JsonKind::Json;
  if (t == "text[]") return JsonKind::TextArray;
  return std::nullopt;
}

RowsJsonWriter::RowsJsonWriter(const std::vector<OutputColumn>& columns) : columns_(columns) {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const std::string& name = columns_[c].name;
    std::string key(name.size() * 6 + 2, '\0');
    key.resize(static_cast<std::size_t>(put_string(key.data(), name.data(), name.size()) -
                                        key.data()));
    prefixes_.push_back((c == 0 ? "{" : ",") + key + ":");
  }
  *room(1) = '[';
  ++piece_.used;
}

char* RowsJsonWriter::room(std::size_t n) {
  if (piece_.used + n <= piece_.size) return end();
  full_bytes_ += piece_.used;
  if (piece_.used) full_.push_back(std::move(piece_));
  // Small answers stay in one small piece; large ones grow by pieces of up to 1 MiB.
  constexpr std::size_t kFirst = 16 * 1024, kLargest = 1024 * 1024;
  const std::size_t size = std::max(n, std::clamp(full_bytes_, kFirst, kLargest));
  piece_ = Piece{std::unique_ptr<char[]>(new char[size]), size, 0};
  return end();
}

bool RowsJsonWriter::append_value(JsonKind kind, const char* v, std::size_t n) {
  char* p = end();
  switch (kind) {
    case JsonKind::Number:
      if (is_json_number(v, n)) {
        std::memcpy(p, v, n);
        p += n;
      } else {
        p = put_string(p, v, n);  // NaN, Infinity
      }
      break;
    case JsonKind::Bool:
      if (n == 1 && v[0] == 't') {
        std::memcpy(p, "true", 4);
        p += 4;
      } else {
        std::memcpy(p, "false", 5);
        p += 5;
      }
      break;
    case JsonKind::String:
      p = put_string(p, v, n);
      break;
    case JsonKind::Plain:
      *p++ = '"';
      std::memcpy(p, v, n);
      p += n;
      *p++ = '"';
      break;
    case JsonKind::Timestamptz:
      if (!put_timestamptz(p, v, n)) {
        if (n > 0 && is_digit(v[0])) return false;
        p = put_string(p, v, n);  // infinity, -infinity
      }
      break;
    case JsonKind::Json:
      std::memcpy(p, v, n);
      p += n;
      break;
    case JsonKind::TextArray:
      if (!put_text_array(p, v, n)) return false;
      break;
  }
  piece_.used = static_cast<std::size_t>(p - piece_.data.get());
  return true;
}

bool RowsJsonWriter::append_field(std::size_t c, const char* v, std::size_t n, bool null) {
  const std::string& prefix = prefixes_[c];
  char* p = room(prefix.size() + (null ? 4 : bound(columns_[c].kind, n)));
  std::memcpy(p, prefix.data(), prefix.size());
  piece_.used += prefix.size();
  if (!null) return append_value(columns_[c].kind, v, n);
  std::memcpy(p + prefix.size(), "null", 4);
  piece_.used += 4;
  return true;
}

void RowsJsonWriter::open_row() {
  if (rows_ > 0) {
    *room(1) = ',';
    ++piece_.used;
  }
}

void RowsJsonWriter::close_row() {
  *room(1) = '}';
  ++piece_.used;
  ++rows_;
}

bool RowsJsonWriter::append(const PGresult* result) {
  const int nrows = PQntuples(result);
  const int ncols = static_cast<int>(columns_.size());
  if (PQnfields(result) != ncols) return false;
  for (int r = 0; r < nrows; ++r) {
    open_row();
    for (int c = 0; c < ncols; ++c) {
      // Only an empty value can be NULL; asking libpq for every value costs more than the rest.
      const std::size_t n = static_cast<std::size_t>(PQgetlength(result, r, c));
      const bool null = n == 0 && PQgetisnull(result, r, c);
      if (!append_field(static_cast<std::size_t>(c), PQgetvalue(result, r, c), n, null))
        return false;
    }
    close_row();
  }
  return true;
}

bool RowsJsonWriter::append_copy_row(const char* line, std::size_t n) {
  if (n > 0 && line[n - 1] == '\n') --n;
  open_row();
  std::size_t at = 0;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (at > n) return false;  // fewer fields than columns
    std::size_t end = at;
    bool escaped = false;
    while (end < n && line[end] != '\t') {
      if (line[end] == '\\') {
        escaped = true;
        ++end;  // the escaped character, which may be a tab
      }
      ++end;
    }
    end = std::min(end, n);
    const char* v = line + at;
    std::size_t len = end - at;
    const bool null = len == 2 && v[0] == '\\' && v[1] == 'N';
    if (escaped && !null) {
      // COPY writes a backslash before a backslash, the separator and the control characters
      // it names by letter; every other character stands for itself.
      scratch_.clear();
      for (std::size_t i = 0; i < len; ++i) {
        char ch = v[i];
        if (ch == '\\' && i + 1 < len) {
          ch = v[++i];
          switch (ch) {
            case 'b': ch = '\b'; break;
            case 'f': ch = '\f'; break;
            case 'n': ch = '\n'; break;
            case 'r': ch = '\r'; break;
            case 't': ch = '\t'; break;
            case 'v': ch = '\v'; break;
            default: break;
          }
        }
        scratch_.push_back(ch);
      }
      v = scratch_.data();
      len = scratch_.size();
    }
    if (!append_field(c, v, len, null)) return false;
    at = end + 1;
  }
  if (at <= n) return false;  // more fields than columns
  close_row();
  return true;
}

std::string RowsJsonWriter::finish() {
  *room(1) = ']';
  ++piece_.used;
  std::string out;
  out.reserve(full_bytes_ + piece_.used);
  for (const auto& piece : full_) out.append(piece.data.get(), piece.used);
  out.append(piece_.data.get(), piece_.used);
  full_.clear();
  full_bytes_ = 0;
  piece_ = Piece{};
  return out;
}

}  // namespace pennix::rest
