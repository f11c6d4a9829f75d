/*
 * Builds and parses the one-line messages between two starts; decode accepts the two exact forms
 * and nothing looser.
 */
#include "platform/handover.h"

namespace pennix::platform {

std::string encode_open(std::string_view address) {
  return "open " + std::string(address) + "\n";
}

std::string encode_raise() {
  return "raise\n";
}

std::optional<Forwarded> decode(std::string_view m) {
  // The newline must end the message and appear nowhere else, so "raise\nraise\n" is refused.
  if (m.size() > kMaxMessage || m.empty() || m.back() != '\n') return std::nullopt;
  m.remove_suffix(1);
  if (m.find('\n') != std::string_view::npos) return std::nullopt;
  if (m == "raise") return Forwarded{Forwarded::Kind::kRaise, {}};
  if (m.substr(0, 5) == "open " && m.size() > 5)
    return Forwarded{Forwarded::Kind::kOpen, std::string(m.substr(5))};
  return std::nullopt;
}

}  // namespace pennix::platform
