// Carries the support form's message from the packaged pages to the backend, which keeps it.
// The pages post to their own origin; the window answers that path through this relay.
#pragma once

#include <string>
#include <string_view>

namespace pennix::services {

inline constexpr std::string_view kSupportPath = "/api/support";
inline constexpr std::size_t kSupportMaxBody = 64 * 1024;

struct RelayAnswer {
  long status = 0;
  std::string content_type;
  std::string body;
};

// POSTs `body` (JSON) to `backend_url` + /api/support and answers what the backend said; a body
// over the limit is refused here (413), and a backend that cannot be reached is a 502 with a
// JSON message, so the page always gets an answer it can show.
RelayAnswer relay_support(const std::string& backend_url, std::string_view body);

}  // namespace pennix::services
