// The deep-link service: a start with exactly one argument that is an absolute URL of a desktop
// scheme records it as the current links; later links (handed over by a second start) are
// announced with the `deep-link://new-url` event while the page listens, and wait in a queue
// while it does not (during a page load, before its listener has subscribed), so none is lost.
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

  // A link from a second start. False (and nothing emitted or queued) unless it is a desktop
  // link. Announced at once while the page's listener is in place, queued otherwise.
  bool accept(std::string_view link);

  // A page load began: the old page's listener is gone and the new one is not there yet.
  void page_loading();

  // The page's listener has subscribed: from now on links are announced by event. Returns the
  // links that waited meanwhile, oldest first, and empties the queue.
  std::vector<std::string> listener_ready();

  // Links kept for a listener that is not there yet; beyond this the oldest goes.
  static constexpr size_t kMaxQueued = 16;

 private:
  std::vector<std::string> schemes_;
  const bridge::Events* events_;
  std::vector<std::string> startup_;
  std::vector<std::string> current_;
  std::vector<std::string> queued_;
  bool listening_ = false;
};

}  // namespace pennix::services
