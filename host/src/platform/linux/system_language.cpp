// Linux: the session's locale variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#include <cstdlib>

#include "platform/system_language.h"
#include "settings.h"

namespace pennix::platform {

std::string system_locale() {
  return settings::locale_from_environment([](const char* name) { return std::getenv(name); });
}

}  // namespace pennix::platform
