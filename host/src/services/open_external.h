// The open-external service: opens an address with the desktop's default handler, but only an
// address inside its scope (mail, telephone and web addresses).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config.h"
#include "result.h"

namespace pennix::services {

using Status = Result<std::monostate>;

// The scope check: an address of at most `max_length` bytes that starts with one of the
// prefixes, followed by a word character ([A-Za-z0-9_]) and at least one more character that is
// not a line break. One pass over the prefixes, no backtracking: the time is linear in the
// prefixes' length and independent of the address's length.
bool matches_scope(const config::OpenExternalSettings& scope, std::string_view address);

class OpenExternal {
 public:
  using Opener = std::function<Status(const std::string& address)>;
  OpenExternal(config::OpenExternalSettings scope, Opener opener);

  bool in_scope(std::string_view address) const;
  Status open(std::string_view address) const;

 private:
  config::OpenExternalSettings scope_;
  Opener opener_;
};

}  // namespace pennix::services
