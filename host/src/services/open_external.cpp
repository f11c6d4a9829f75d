#include "services/open_external.h"

namespace pennix::services {

OpenExternal::OpenExternal(const std::string& scope, Opener opener)
    : scope_(scope, std::regex::ECMAScript), opener_(std::move(opener)) {}

bool OpenExternal::in_scope(std::string_view address) const {
  return std::regex_search(address.begin(), address.end(), scope_);
}

Status OpenExternal::open(std::string_view address) const {
  if (!in_scope(address)) return Error{"open-external: the address is outside the allowed scope"};
  return opener_(std::string(address));
}

}  // namespace pennix::services
