// Limits on sign-in e-mails, per address and per client, counted in the database so that
// several backends on one database enforce one budget.
#pragma once

#include <optional>
#include <string>

#include "db/pg.h"

namespace pennix::auth {

struct RateLimit {
  int count = 0;    // requests allowed within the window
  int seconds = 0;  // the window
};

// "N/SECONDS", e.g. "5/600"; nullopt when malformed or out of range.
std::optional<RateLimit> parse_rate_limit(const std::string& text);

struct RateVerdict {
  enum Kind { allowed, address_limited, client_limited } kind = allowed;
  int retry_after_seconds = 0;  // when limited: until the oldest counted request leaves the window
};

// Counts one sign-in e-mail to `email` asked for by `client` when both limits allow it, inside
// the caller's transaction; a refused request is not counted.
RateVerdict take_email_slot(db::Connection& c, const std::string& email, const std::string& client,
                            RateLimit per_address, RateLimit per_client);

}  // namespace pennix::auth
