// One webhook request: an HTTPS POST of a JSON body to an address a user typed. Only https is
// spoken, redirects are not followed, proxies from the environment are ignored, and every
// address the request would connect to must pass the address policy.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace pennix::webhooks {

struct DeliveryOptions {
  bool allow_private = false;  // loopback, private and link-local destinations
  std::string ca_file;         // extra trust (tests: a self-signed receiver); empty: system
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 15000;
};

enum class Outcome {
  Delivered,  // a 2xx answer
  Failed,     // worth trying again later: network error, timeout, any other status
  Refused,    // never deliverable as it stands: not https, unparsable, forbidden address
  Cancelled,  // the backend is stopping; not an attempt
};

struct AttemptResult {
  Outcome outcome = Outcome::Failed;
  long status = 0;    // HTTP status when one was received
  std::string error;  // for the outbox row; never holds the address itself
};

// Call once before any thread posts (libcurl's global state).
void global_init();

AttemptResult post_json(const std::string& url, const std::string& body,
                        const std::vector<std::string>& headers, const DeliveryOptions& options,
                        const std::atomic<bool>& cancel);

}  // namespace pennix::webhooks
