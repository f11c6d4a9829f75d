// The update service's HTTP: GET with headers, streamed to callbacks (libcurl).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace pennix::update {

struct HttpHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

class Http {
 public:
  virtual ~Http() = default;
  // Calls `on_head` once the final response's headers are in, then `on_chunk` per received
  // chunk; either may return false to stop. Answers the status, or a transport error.
  virtual Result<long> get(const std::string& url, const std::vector<std::string>& headers,
                           const std::function<bool(const HttpHead&)>& on_head,
                           const std::function<bool(std::span<const std::uint8_t>)>& on_chunk) = 0;
};

class CurlHttp final : public Http {
 public:
  Result<long> get(const std::string& url, const std::vector<std::string>& headers,
                   const std::function<bool(const HttpHead&)>& on_head,
                   const std::function<bool(std::span<const std::uint8_t>)>& on_chunk) override;
};

}  // namespace pennix::update
