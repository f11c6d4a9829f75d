// The update manifest (`latest.json`) as any server could send it: read and validated, or
// refused with a reason; the download chosen for this build comes from what was read.
#include <cstdint>
#include <string_view>

#include "services/update/manifest.h"
#include "services/update/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto manifest = pennix::update::parse_manifest(body);
  if (manifest) (void)pennix::update::choose_download(*manifest, pennix::update::this_build("0.1.2"));
  (void)pennix::update::parse_version(body.substr(0, 64));
  (void)pennix::update::valid_rfc3339(body.substr(0, 64));
  return 0;
}
