#include "assets/pack.h"

#include <brotli/encode.h>

#include <fstream>
#include <sstream>

namespace pennix::assets {
namespace {

void put_u32(std::vector<std::uint8_t>& out, size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Result<FileSet> read_folder(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return Error{"not a folder: " + root.string()};
  FileSet files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return Error{"cannot read " + it->path().string()};
    std::string key(1, '/');
    key.append(fs::relative(it->path(), root).generic_string());
    files[std::move(key)] = std::move(bytes).str();
  }
  if (ec) return Error{"cannot list " + root.string() + ": " + ec.message()};
  return files;
}

Result<std::vector<std::uint8_t>> pack(const FileSet& files, int quality) {
  constexpr size_t kHeader = 12, kEntry = 20;
  std::vector<std::uint8_t> out(kHeader + files.size() * kEntry);
  out[0] = 'P', out[1] = 'N', out[2] = 'X', out[3] = 'A';
  put_u32(out, 4, 1);
  put_u32(out, 8, files.size());
  size_t i = 0;
  for (const auto& [key, bytes] : files) {  // std::map: already sorted by bytes
    const size_t e = kHeader + i++ * kEntry;
    put_u32(out, e, out.size());
    put_u32(out, e + 4, key.size());
    out.insert(out.end(), key.begin(), key.end());
  }
  i = 0;
  for (const auto& [key, bytes] : files) {
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    size_t n = compressed.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &n,
                               compressed.data()))
      return Error{"cannot compress " + key};
    const size_t e = kHeader + i++ * kEntry;
    put_u32(out, e + 8, out.size());
    put_u32(out, e + 12, n);
    put_u32(out, e + 16, bytes.size());
    out.insert(out.end(), compressed.begin(), compressed.begin() + static_cast<long>(n));
    if (out.size() > 0xffffffffu) return Error{"asset table larger than 4 GiB"};
  }
  return out;
}

}  // namespace pennix::assets
