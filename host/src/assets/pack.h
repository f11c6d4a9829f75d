// Builds the asset blob (see asset_table.h) from a folder: used by the build's packer tool and
// by tests that need a small table of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "result.h"

namespace pennix::assets {

// Key ("/a/b.html") → file bytes.
using FileSet = std::map<std::string, std::string>;

Result<FileSet> read_folder(const std::filesystem::path& root);
Result<std::vector<std::uint8_t>> pack(const FileSet& files, int quality = 9);

}  // namespace pennix::assets
