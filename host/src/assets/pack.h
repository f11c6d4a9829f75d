// Builds the asset blob (see asset_table.h) from a folder: used by the build's packer tool and
// by tests that need a small table of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "result.h"

namespace pennix::assets {

// Key ("/a/b.html") → file bytes.
using FileSet = std::map<std::string, std::string>;

// Keys are the UTF-8 relative paths, whatever the platform's own path encoding.
Result<FileSet> read_folder(const std::filesystem::path& root);
// `level`: Brotli quality (0–11) or zlib level (1–9), both highest by default. A coding this
// build has no encoder for is an error.
Result<std::vector<std::uint8_t>> pack(const FileSet& files, Coding coding, int level = 9);
Result<Coding> coding_named(std::string_view name);

}  // namespace pennix::assets
