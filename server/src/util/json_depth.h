// JSON from requests is nested no deeper than a bound before it is parsed: the parsed value is
// copied and written out recursively, so a body of a few hundred kilobytes of brackets would
// otherwise run a thread out of stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace pennix::util {

// The deepest any request body or JSON form field of ours needs, with room to spare.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether the arrays and objects of `text` are nested at most `max_depth` deep (brackets inside
// strings do not count). Malformed text passes when its brackets stay within the bound; the
// parser reports it.
inline bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace pennix::util
