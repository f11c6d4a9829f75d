// What a second start hands to the running program, on every platform: one message per
// connection, "open <address>\n" or "raise\n". The receiver validates the address itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pennix::platform {

inline constexpr size_t kMaxMessage = 16384;
std::string encode_open(std::string_view address);
std::string encode_raise();

struct Forwarded {
  enum class Kind { kRaise, kOpen } kind;
  std::string address;
};
std::optional<Forwarded> decode(std::string_view message);

}  // namespace pennix::platform
