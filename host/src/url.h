// URL helpers shared by the asset table, the deep-link service and the log: just enough of
// URL syntax for this program's own checks, without a general-purpose parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pennix::url {

// The part before the first '?' or '#'.
std::string_view strip_query_and_fragment(std::string_view s);

// Decodes %XX escapes; nullopt for a malformed escape ("%", "%4", "%zz").
std::optional<std::string> percent_decode(std::string_view s);

struct Absolute {
  std::string scheme;  // lower-cased
  std::string rest;    // everything after "scheme:"
};

// An absolute URL: a scheme (ALPHA *(ALPHA / DIGIT / "+" / "-" / ".")), ':', and a non-empty
// remainder without spaces or control characters. Anything else is not a URL for our purposes.
std::optional<Absolute> parse_absolute(std::string_view s);

// The address with its query and fragment removed, for logs: codes and tokens travel there.
std::string redact(std::string_view s);

// Every URL-looking word of a free text redacted as above.
std::string redact_text(std::string_view text);

// Origin of an absolute hierarchical URL ("scheme://authority"), empty when it has none.
std::string origin_of(std::string_view s);

}  // namespace pennix::url
