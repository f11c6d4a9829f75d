// The deep-link service: a start with exactly one argument that is an absolute URL of a desktop
// scheme records it as the current links; later links (handed over by a second start) are
// announced with the `deep-link://new-url` event.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"

namespace pennix::services {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

class DeepLink {
 public:
  DeepLink(std::vector<std::string> schemes, const bridge::Events* events)
      : schemes_(std::move(schemes)), events_(events) {}

  // Longest address accepted; a sign-in callback is far shorter.
  static constexpr size_t kMaxLength = 8192;

  bool is_desktop_link(std::string_view s) const;

  // The command-line rule. `args` excludes the program path.
  std::optional<std::string> link_from_arguments(const std::vector<std::string>& args) const;

  // Called once while the service starts.
  void start(const std::vector<std::string>& args);

  // Links this process was started with; nullopt when there were none.
  std::optional<std::vector<std::string>> startup_links() const;
  // The latest links (start-up or handed over).
  const std::vector<std::string>& current() const { return current_; }

  // A link from a second start. False (and nothing emitted) unless it is a desktop link.
  bool accept(std::string_view link);

 private:
  std::vector<std::string> schemes_;
  const bridge::Events* events_;
  std::vector<std::string> startup_;
  std::vector<std::string> current_;
};

}  // namespace pennix::services
