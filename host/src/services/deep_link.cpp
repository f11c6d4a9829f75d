/*
 * Filters links by length and scheme, then keeps the latest in current_ and either emits or queues
 * it, depending on listening_. page_loading() and listener_ready() switch that flag, and the
 * latter hands back what queued up in between. Start-up links take their own path: they are never
 * queued and stay readable through startup_links().
 */
#include "services/deep_link.h"

#include <algorithm>
#include <utility>

#include "url.h"

namespace pennix::services {

bool DeepLink::is_desktop_link(std::string_view s) const {
  // The cheap length test comes first, so an overlong string is never parsed.
  if (s.size() > kMaxLength) return false;
  const auto parsed = url::parse_absolute(s);
  return parsed && std::find(schemes_.begin(), schemes_.end(), parsed->scheme) != schemes_.end();
}

std::optional<std::string> DeepLink::link_from_arguments(
    const std::vector<std::string>& args) const {
  if (args.size() != 1 || !is_desktop_link(args[0])) return std::nullopt;
  return args[0];
}

void DeepLink::start(const std::vector<std::string>& args) {
  if (auto link = link_from_arguments(args)) {
    startup_ = {*link};
    current_ = startup_;
    if (events_) events_->emit(std::string(kNewUrlEvent), bridge::json(current_));
  }
}

std::optional<std::vector<std::string>> DeepLink::startup_links() const {
  if (startup_.empty()) return std::nullopt;
  return startup_;
}

bool DeepLink::accept(std::string_view link) {
  if (!is_desktop_link(link)) return false;
  current_ = {std::string(link)};
  if (listening_) {
    if (events_) events_->emit(std::string(kNewUrlEvent), bridge::json(current_));
  } else {
    if (queued_.size() == kMaxQueued) queued_.erase(queued_.begin());
    queued_.emplace_back(link);
  }
  return true;
}

void DeepLink::page_loading() { listening_ = false; }

std::vector<std::string> DeepLink::listener_ready() {
  listening_ = true;
  return std::exchange(queued_, {});
}

}  // namespace pennix::services
