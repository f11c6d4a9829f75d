// One GET of a rates source over http or https (certificates verified), bounded in time and
// size, with proxies from the environment ignored. Errors never carry the address, which may
// hold a key.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace pennix::rates {

struct FetchOptions {
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 20000;
  std::size_t max_bytes = 1 << 20;  // an answer larger than this is refused
  std::string ca_file;              // extra trust; empty: the system's
};

struct Fetched {
  std::optional<std::string> body;  // set on a complete 2xx answer
  std::string error;                // otherwise why
};

Fetched fetch(const std::string& url, const FetchOptions& options, const std::atomic<bool>& cancel);

// Whether `url` is an absolute http or https address with a host.
bool valid_source_url(const std::string& url);

// The address with only its scheme and host, for logs.
std::string source_for_log(const std::string& url);

}  // namespace pennix::rates
