/*
 * Builds the blob that `AssetTable::open` reads. `read_folder` collects files under their table
 * keys, and `pack` lays out header, index, keys and coded data, filling in index entries as the
 * positions become known. `encode` appends straight to the output, so each data offset is simply
 * the output's size before the call.
 */
#include "assets/pack.h"

#include <zlib.h>

#ifdef PENNIX_ASSETS_BROTLI
#include <brotli/encode.h>
#endif

#include <fstream>
#include <optional>
#include <sstream>

namespace pennix::assets {
namespace {

// Overwrites four existing bytes, low byte first, and drops everything above 32 bits; `out` must
// already reach `at + 4`.
void put_u32(std::vector<std::uint8_t>& out, size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.generic_u8string();
  return {s.begin(), s.end()};
}

// One file's coded bytes, appended to `out`; the number appended, or nothing on failure.
std::optional<size_t> encode(const std::string& bytes, Coding coding, int level,
                             std::vector<std::uint8_t>& out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const size_t start = out.size();
  switch (coding) {
    case Coding::zlib: {
      // Grows `out` to the worst case, compresses in place, then trims to the real length. The
      // data pointer is taken after the resize because growing can move the buffer.
      uLongf n = compressBound(static_cast<uLong>(bytes.size()));
      out.resize(start + n);
      if (compress2(out.data() + start, &n, in, static_cast<uLong>(bytes.size()), level) != Z_OK)
        return std::nullopt;
      out.resize(start + n);
      return n;
    }
    case Coding::brotli: {
#ifdef PENNIX_ASSETS_BROTLI
      size_t n = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
      out.resize(start + n);
      if (!BrotliEncoderCompress(level, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                 in, &n, out.data() + start))
        return std::nullopt;
      out.resize(start + n);
      return n;
#else
      return std::nullopt;
#endif
    }
  }
  return std::nullopt;
}

}  // namespace

Result<FileSet> read_folder(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return Error{"not a folder: " + utf8(root)};
  FileSet files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Tests `in` and not `bytes`: inserting an empty file sets the fail bit on `bytes`, and empty
    // files are valid here.
    if (!in) return Error{"cannot read " + utf8(it->path())};
    // A file "out/en/a.html" under root "out" gets the key "/en/a.html", with forward slashes on
    // every platform.
    std::string key(1, '/');
    key.append(utf8(fs::relative(it->path(), root)));
    files[std::move(key)] = std::move(bytes).str();
  }
  // The loop ends both at the last entry and on an error; this tells them apart, so a partial
  // listing is never returned.
  if (ec) return Error{"cannot list " + utf8(root) + ": " + ec.message()};
  return files;
}

Result<std::vector<std::uint8_t>> pack(const FileSet& files, Coding coding, int level) {
  if (!AssetTable::can_decode(coding)) return Error{"this build has no encoder for that coding"};
  // Header and index are reserved first and patched later. With two files the keys start at 16 + 2
  // * 20 = 56; if the first key is "/a.js", the second starts at 61.
  std::vector<std::uint8_t> out(kTableHeader + files.size() * kTableEntry);
  out[0] = 'P', out[1] = 'N', out[2] = 'X', out[3] = 'A';
  put_u32(out, 4, kTableVersion);
  put_u32(out, 8, static_cast<std::uint32_t>(coding));
  put_u32(out, 12, files.size());
  size_t i = 0;
  for (const auto& [key, bytes] : files) {  // std::map: already sorted by bytes
    const size_t e = kTableHeader + i++ * kTableEntry;
    put_u32(out, e, out.size());
    put_u32(out, e + 4, key.size());
    out.insert(out.end(), key.begin(), key.end());
  }
  i = 0;
  // Walks the map in the same order as the loop above, so `i` reaches the same entry for each key.
  for (const auto& [key, bytes] : files) {
    const size_t e = kTableHeader + i++ * kTableEntry;
    const size_t at = out.size();
    const auto n = encode(bytes, coding, level, out);
    if (!n) return Error{"cannot compress " + key};
    put_u32(out, e + 8, at);
    put_u32(out, e + 12, *n);
    put_u32(out, e + 16, bytes.size());
    // Offsets above were cut to 32 bits when written; refusing the whole blob here keeps a wrapped
    // offset from being returned.
    if (out.size() > 0xffffffffu) return Error{"asset table larger than 4 GiB"};
  }
  return out;
}

Result<Coding> coding_named(std::string_view name) {
  if (name == "brotli") return Coding::brotli;
  if (name == "zlib") return Coding::zlib;
  return Error{"unknown coding: " + std::string(name)};
}

}  // namespace pennix::assets
