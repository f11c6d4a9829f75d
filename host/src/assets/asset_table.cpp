/*
 * Reads the packaged blob in place: `open` checks the header and index once, and lookups then
 * trust those checks and do no bounds tests of their own. `resolve` turns a request path into
 * candidate keys, `find` searches the sorted index for each, and `at` builds the asset from the
 * entry. Keys and coded bytes are views into the blob, so it must outlive the table and its
 * assets.
 */
#include "assets/asset_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "assets/content_type.h"
#include "url.h"

namespace pennix::assets {
namespace {

constexpr size_t kHeader = kTableHeader;
constexpr size_t kEntry = kTableEntry;

std::uint32_t u32(std::span<const std::uint8_t> b, size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

Result<AssetTable> AssetTable::open(std::span<const std::uint8_t> blob) {
  if (blob.size() < kHeader || std::memcmp(blob.data(), "PNXA", 4) != 0 ||
      u32(blob, 4) != kTableVersion)
    return Error{"asset table: bad header"};
  const auto coding = static_cast<Coding>(u32(blob, 8));
  if (coding != Coding::brotli && coding != Coding::zlib)
    return Error{"asset table: unknown coding " + std::to_string(u32(blob, 8))};
  if (!can_decode(coding)) return Error{"asset table: coded in a way this build cannot decode"};
  const size_t count = u32(blob, 12);
  // Dividing keeps the test free of overflow, and the header check above keeps the subtraction
  // from wrapping. A 56-byte blob has room for (56 - 16) / 20 = 2 entries.
  if (count > (blob.size() - kHeader) / kEntry) return Error{"asset table: truncated index"};
  AssetTable table(blob, coding, count);
  for (size_t i = 0; i < count; ++i) {
    const size_t e = kHeader + i * kEntry;
    // Held in 64 bits so that offset plus length cannot wrap around and pass the bounds test.
    const std::uint64_t po = u32(blob, e), pl = u32(blob, e + 4);
    const std::uint64_t dof = u32(blob, e + 8), dl = u32(blob, e + 12);
    if (po + pl > blob.size() || dof + dl > blob.size() || pl == 0)
      return Error{"asset table: entry out of bounds"};
    // Strict order also refuses duplicate keys, and the binary search in `find` depends on it.
    // Both keys have passed the bounds test by now.
    if (i > 0 && !(table.key(i - 1) < table.key(i))) return Error{"asset table: index not sorted"};
  }
  return table;
}

std::string_view AssetTable::key(size_t index) const {
  const size_t e = kHeader + index * kEntry;
  return {reinterpret_cast<const char*>(blob_.data()) + u32(blob_, e), u32(blob_, e + 4)};
}

Asset AssetTable::at(size_t index) const {
  const size_t e = kHeader + index * kEntry;
  Asset a;
  a.path = key(index);
  a.coding = coding_;
  a.compressed = blob_.subspan(u32(blob_, e + 8), u32(blob_, e + 12));
  // `decode` fails unless the stream yields exactly this many bytes.
  a.size = u32(blob_, e + 16);
  a.content_type = content_type_for(a.path);
  return a;
}

std::optional<Asset> AssetTable::find(std::string_view k) const {
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const std::string_view m = key(mid);
    if (m == k) return at(mid);
    if (m < k)
      lo = mid + 1;
    else
      hi = mid;
  }
  return std::nullopt;
}

std::optional<Asset> AssetTable::resolve(std::string_view request_path) const {
  // Cut before decoding, so an escaped "?" (%3F) stays part of the path.
  std::string_view p = url::strip_query_and_fragment(request_path);
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  auto decoded = url::percent_decode(p);
  if (!decoded) return std::nullopt;
  std::string path = decoded->empty() ? std::string("/index.html") : std::move(*decoded);
  // "/en/sign-in/" arrives here as "/en/sign-in" and can match "/en/sign-in/index.html" third. The
  // last candidate gives unknown paths the root page if the table has one.
  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (auto a = find(candidate)) return a;
  }
  return std::nullopt;
}
}  // namespace pennix::assets
