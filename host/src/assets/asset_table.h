// The packaged interface: a read-only blob holding a sorted index of path keys and each file's
// Brotli bytes. Lookups are a binary search over the blob itself, so nothing is built at start.
//
// Blob layout (little-endian u32): "PNXA", version, count, then `count` entries of
// {path offset, path length, data offset, data length, decoded size}, then the path strings and
// the data. Offsets are from the start of the blob; entries are sorted by path bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace pennix::assets {

struct Asset {
  std::string_view path;  // the key that matched
  std::span<const std::uint8_t> compressed;
  std::uint32_t size = 0;  // decoded size
  std::string_view content_type;
};

class AssetTable {
 public:
  // Checks the blob's header and every entry's bounds once.
  static Result<AssetTable> open(std::span<const std::uint8_t> blob);

  size_t size() const { return count_; }
  std::optional<Asset> find(std::string_view key) const;
  Asset at(size_t index) const;

  // Request path → asset: query and fragment dropped, one trailing "/" dropped, escapes
  // decoded, then the path, path + ".html", path + "/index.html", "/index.html".
  std::optional<Asset> resolve(std::string_view request_path) const;

  static Result<std::vector<std::uint8_t>> decode(const Asset& asset);

 private:
  explicit AssetTable(std::span<const std::uint8_t> blob, size_t count)
      : blob_(blob), count_(count) {}
  std::string_view key(size_t index) const;

  std::span<const std::uint8_t> blob_;
  size_t count_ = 0;
};

}  // namespace pennix::assets
