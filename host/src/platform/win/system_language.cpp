// Windows: the user's display language (the language of the system's own menus and dialogs).
#include <windows.h>

#include "platform/system_language.h"
#include "settings.h"

namespace pennix::platform {

std::string system_locale() {
  return settings::locale_from_langid(GetUserDefaultUILanguage());
}

}  // namespace pennix::platform
