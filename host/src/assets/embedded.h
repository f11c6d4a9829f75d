// The asset table linked into this executable.
#pragma once

#include "assets/asset_table.h"

namespace pennix::assets {

Result<AssetTable> embedded_table();

}  // namespace pennix::assets
