// The update service's HTTP on Windows: WinHTTP, the system's own client (its TLS, its proxy
// settings), with the same contract as the Linux libcurl one.
#pragma once

#include "services/update/http.h"

namespace pennix::platform::win {

class WinHttp final : public update::Http {
 public:
  Result<long> get(const std::string& url, const std::vector<std::string>& headers,
                   const std::function<bool(const update::HttpHead&)>& on_head,
                   const std::function<bool(std::span<const std::uint8_t>)>& on_chunk) override;
};

}  // namespace pennix::platform::win
