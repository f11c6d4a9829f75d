#include "services/update.h"

namespace pennix::services {

Error UpdatePlaceholder::unavailable(const std::string& operation) const {
  return Error{"update." + operation + ": updates are not available yet in this build"};
}

}  // namespace pennix::services
