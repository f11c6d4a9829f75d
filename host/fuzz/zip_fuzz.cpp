// The update archive reader on any bytes: an archive is read or refused as a whole, and an entry
// it returns is a plain base name no larger than the limit.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "services/update/package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)pennix::update::sniff(bytes);
  const auto found = pennix::update::find_in_zip(bytes, {".AppImage", "pennix", ".exe", ".msi"}, 1 << 20);
  if (found) {
    if (found->data.size() > (1u << 20)) std::abort();
    if (found->name.find('/') != std::string::npos || found->name.find('\\') != std::string::npos) std::abort();
  }
  return 0;
}
