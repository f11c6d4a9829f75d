// The open-external service: opens an address with the desktop's default handler, but only an
// address inside its scope (mail, telephone and web addresses).
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>

#include "result.h"

namespace pennix::services {

using Status = Result<std::monostate>;

class OpenExternal {
 public:
  using Opener = std::function<Status(const std::string& address)>;
  OpenExternal(const std::string& scope, Opener opener);

  bool in_scope(std::string_view address) const;
  Status open(std::string_view address) const;

 private:
  std::regex scope_;
  Opener opener_;
};

}  // namespace pennix::services
