/*
 * Opens the asset table over the bytes between two linked symbols, which live as long as the
 * program does.
 */
#include "assets/embedded.h"

extern "C" const std::uint8_t pennix_assets_begin[];
extern "C" const std::uint8_t pennix_assets_end[];

namespace pennix::assets {

Result<AssetTable> embedded_table() {
  return AssetTable::open(std::span<const std::uint8_t>(
      pennix_assets_begin, static_cast<size_t>(pennix_assets_end - pennix_assets_begin)));
}

}  // namespace pennix::assets
