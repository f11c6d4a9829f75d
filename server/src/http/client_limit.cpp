#include "http/client_limit.h"

namespace pennix::http {

bool ClientLimit::take(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(client);
  if (it == clients_.end()) {
    if (clients_.size() >= max_clients_) {
      std::erase_if(clients_, [&](const auto& e) { return now - e.second.start >= window_; });
      // Still full of live windows: forget one rather than grow without bound.
      if (clients_.size() >= max_clients_) clients_.erase(clients_.begin());
    }
    it = clients_.emplace(client, Window{now, 0}).first;
  } else if (now - it->second.start >= window_) {
    it->second = Window{now, 0};
  }
  if (it->second.count >= per_window_) return false;
  ++it->second.count;
  return true;
}

}  // namespace pennix::http
