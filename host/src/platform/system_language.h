// The language the operating system's user session asks programs to speak, as one of the
// interface languages (English when it asks for one the interface does not have).
#pragma once

#include <string>

namespace pennix::platform {

std::string system_locale();

}  // namespace pennix::platform
