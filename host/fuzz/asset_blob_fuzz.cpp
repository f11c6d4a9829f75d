// The asset table's reader on any blob: `open` checks every entry's bounds once, so lookups and
// decoding of whatever it accepts stay inside the blob.
#include <cstdint>
#include <span>

#include "assets/asset_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto table = pennix::assets::AssetTable::open(std::span<const std::uint8_t>(data, size));
  if (!table) return 0;
  for (size_t i = 0; i < table->size() && i < 64; ++i) {
    const auto asset = table->at(i);
    (void)table->find(asset.path);
    if (asset.size <= (1u << 20)) (void)pennix::assets::AssetTable::decode(asset);
  }
  (void)table->resolve("/en/sign-in/");
  return 0;
}
