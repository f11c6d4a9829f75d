// At most N requests per client address in a fixed window, kept in memory (a flood of distinct
// addresses prunes what has expired, and past a bound forgets the oldest windows).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace pennix::http {

class ClientLimit {
 public:
  using Clock = std::chrono::steady_clock;
  ClientLimit(std::size_t per_window, std::chrono::seconds window, std::size_t max_clients = 8192)
      : per_window_(per_window), window_(window), max_clients_(max_clients) {}

  // Counts one request of `client` at `now`; false when it is over the limit.
  bool take(const std::string& client, Clock::time_point now);
  long window_seconds() const { return static_cast<long>(window_.count()); }

 private:
  struct Window {
    Clock::time_point start;
    std::size_t count = 0;
  };
  std::size_t per_window_;
  std::chrono::seconds window_;
  std::size_t max_clients_;
  std::mutex mutex_;
  std::map<std::string, Window> clients_;
};

}  // namespace pennix::http
