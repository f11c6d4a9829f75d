/*
 * Turns a bucket and an object path into a real file below a root folder, and picks a content type
 * from a file name. Names are checked segment by segment before the disk is touched. The joined
 * path is then resolved and must still lie under the root.
 */
#include "storage/storage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace pennix::storage {

// A slash is not refused here, so callers split paths first.
bool acceptable_segment(const std::string& s) {
  if (s.empty() || s[0] == '.') return false;
  return std::none_of(s.begin(), s.end(), [](unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '\\' || c == ':';
  });
}

std::optional<std::string> resolve_public_object(const std::string& root, const std::string& bucket,
                                                 const std::string& object_path) {
  // The bucket must be a single folder name, so "a/b" is refused.
  if (!acceptable_segment(bucket) || bucket.find('/') != std::string::npos) return std::nullopt;
  fs::path rel = bucket;
  std::size_t start = 0;
  // The bound is inclusive so that an empty path or a trailing slash yields an empty segment,
  // which is refused: "a/" gives "a", then "".
  while (start <= object_path.size()) {
    auto slash = object_path.find('/', start);
    std::string seg =
        object_path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!acceptable_segment(seg)) return std::nullopt;
    rel /= seg;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path full = fs::weakly_canonical(base / rel, ec);
  if (ec) return std::nullopt;
  // Symbolic links inside the folder must not lead out of it either.
  auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  // Whole path components are compared, so root /srv/files does not match /srv/files2/x.
  if (b != base.end()) return std::nullopt;
  // Folders and missing files both end here as nullopt.
  if (!fs::is_regular_file(full, ec)) return std::nullopt;
  return full.string();
}

std::string content_type_for(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".sig", "text/plain; charset=utf-8"},
      {".minisig", "text/plain; charset=utf-8"},
      {".zip", "application/zip"},
      {".exe", "application/octet-stream"},
      {".msi", "application/octet-stream"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".html", "text/html; charset=utf-8"},
      {".gz", "application/gzip"}};
  // Only the last extension counts, in any case: "A.TAR.GZ" gives ".gz".
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace pennix::storage
