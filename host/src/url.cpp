/*
 * Cuts up address text by scanning characters, without building a full parse. scheme_length() is
 * the shared base: parse_absolute(), redact_text() and origin_of() start from the scheme it finds,
 * and 0 means there is none. The functions keep no state between calls.
 */
#include "url.h"

#include <cctype>

namespace pennix::url {
namespace {

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of a scheme followed by ':' at the start of s, or 0.
size_t scheme_length(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
  size_t i = 1;
  while (i < s.size() && is_scheme_char(s[i])) ++i;
  // The run must end at a colon: "app:x" gives 3, while "app" and "app/x" give 0.
  return (i < s.size() && s[i] == ':') ? i : 0;
}

}  // namespace

std::string_view strip_query_and_fragment(std::string_view s) {
  return s.substr(0, s.find_first_of("?#"));
}

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Both digits must exist: for "%4" i + 2 equals the size and fails, while "%41" passes and
    // becomes "A".
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_value(s[i + 1]);
    const int lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    // Skipping both digits means decoded output is not decoded again: "%2541" gives "%41".
    i += 2;
  }
  return out;
}

std::optional<Absolute> parse_absolute(std::string_view s) {
  const size_t n = scheme_length(s);
  // Refuses a bare "app:", where n + 1 equals the size.
  if (n == 0 || n + 1 >= s.size()) return std::nullopt;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so unescaped UTF-8 is accepted.
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  Absolute a;
  a.scheme.reserve(n);
  for (char c : s.substr(0, n)) a.scheme.push_back(static_cast<char>(std::tolower(c)));
  a.rest = std::string(s.substr(n + 1));
  return a;
}

std::string redact(std::string_view s) {
  return std::string(strip_query_and_fragment(s));
}

std::string redact_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A word that starts with "scheme:" is treated as an address up to the next space.
    const bool word_start = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])) ||
                            text[i - 1] == '"' || text[i - 1] == '\'' || text[i - 1] == '(' ||
                            text[i - 1] == '<' || text[i - 1] == '=';
    const size_t n = word_start ? scheme_length(text.substr(i)) : 0;
    if (n == 0) {
      out.push_back(text[i++]);
      continue;
    }
    // The address ends before a space, quote or ">", which the next rounds copy as ordinary text:
    // "app:cb?code=1" in quotes becomes "app:cb" with both quotes kept.
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           text[end] != '"' && text[end] != '\'' && text[end] != '>')
      ++end;
    out += redact(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::string origin_of(std::string_view s) {
  const size_t n = scheme_length(s);
  if (n == 0 || s.substr(n, 3) != "://") return {};
  const size_t start = n + 3;
  size_t end = s.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = s.size();
  // An empty authority, as when a third slash follows at once, has no origin.
  if (end == start) return {};
  std::string o;
  for (char c : s.substr(0, end)) o.push_back(static_cast<char>(std::tolower(c)));
  return o;
}

}  // namespace pennix::url
