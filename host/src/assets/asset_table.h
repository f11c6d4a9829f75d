// The packaged interface: a read-only blob holding a sorted index of path keys and each file's
// coded bytes. Lookups are a binary search over the blob itself, so nothing is built at start.
//
// Blob layout (little-endian u32): "PNXA", version (2), coding, count, then `count` entries of
// {path offset, path length, data offset, data length, decoded size}, then the path strings and
// the data. Offsets are from the start of the blob; entries are sorted by path bytes. Every entry
// is coded the same way: one Brotli stream (the Linux build) or one zlib stream (the Windows
// build, which has no Brotli library) per file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace pennix::assets {

enum class Coding : std::uint32_t { brotli = 1, zlib = 2 };

// The layout's fixed sizes, shared by the reader and the packer.
inline constexpr std::uint32_t kTableVersion = 2;
inline constexpr size_t kTableHeader = 16;
inline constexpr size_t kTableEntry = 20;

struct Asset {
  std::string_view path;  // the key that matched
  Coding coding = Coding::brotli;
  std::span<const std::uint8_t> compressed;
  std::uint32_t size = 0;  // decoded size
  std::string_view content_type;
};

class AssetTable {
 public:
  // Checks the blob's header and every entry's bounds once. A table in a coding this build
  // cannot decode is refused here, before anything is looked up.
  static Result<AssetTable> open(std::span<const std::uint8_t> blob);

  size_t size() const { return count_; }
  Coding coding() const { return coding_; }
  std::optional<Asset> find(std::string_view key) const;
  Asset at(size_t index) const;

  // Request path → asset: query and fragment dropped, one trailing "/" dropped, escapes
  // decoded, then the path, path + ".html", path + "/index.html", "/index.html".
  std::optional<Asset> resolve(std::string_view request_path) const;

  // The whole body in the asset's own coding, or an error: a damaged or truncated entry never
  // gives a partial body.
  static Result<std::vector<std::uint8_t>> decode(const Asset& asset);
  static bool can_decode(Coding coding);

 private:
  explicit AssetTable(std::span<const std::uint8_t> blob, Coding coding, size_t count)
      : blob_(blob), coding_(coding), count_(count) {}
  std::string_view key(size_t index) const;

  std::span<const std::uint8_t> blob_;
  Coding coding_ = Coding::brotli;
  size_t count_ = 0;
};

}  // namespace pennix::assets
