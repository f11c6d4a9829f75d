// The window seam's one piece that needs no window: opening an address with the default handler.
#include "platform/win/shell.h"
#include "platform/window.h"

namespace pennix::platform {

services::Status open_with_default_handler(const std::string& address) {
  return win::open_with_shell(address);
}

}  // namespace pennix::platform
