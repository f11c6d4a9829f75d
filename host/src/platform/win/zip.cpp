// ZIP archives on Windows, read in memory over zlib's inflate: the central directory is the
// list of entries, each entry's data is found through its local header, and every size,
// offset and checksum is checked against the buffer before it is trusted. Stored and deflated
// entries only (what installers are packed with); ZIP64 and encrypted entries are refused.
#include <zlib.h>

#include <cstring>

#include "services/update/package.h"

namespace pennix::update {
namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

// Little-endian, built byte by byte so neither alignment nor the host's byte order matters: 0x34
// 0x12 reads as 0x1234. Nothing is bounds-checked here, so the caller first makes sure that at + 2
// (at + 4 for u32) lies within the buffer.
std::uint32_t u16(std::span<const std::uint8_t> b, size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t u32(std::span<const std::uint8_t> b, size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}

struct Entry {
  std::string name;
  std::uint32_t method = 0, flags = 0, crc = 0;
  std::uint64_t compressed = 0, size = 0, local = 0;
};

Result<Bytes> inflate_entry(std::span<const std::uint8_t> archive, const Entry& e) {
  const Error damaged{"the update archive is damaged"};
  if (e.local + 30 > archive.size() || u32(archive, e.local) != kLocalHeader) return damaged;
  // The name and extra lengths come from the local header, because its extra field may differ in
  // length from the directory's.
  const std::uint64_t data = e.local + 30 + u16(archive, e.local + 26) + u16(archive, e.local + 28);
  if (data > archive.size() || e.compressed > archive.size() - data) return damaged;
  const auto input = archive.subspan(data, e.compressed);
  // find_in_zip() has already held e.size to max_size, which bounds this allocation.
  Bytes out(e.size);
  if (e.method == 0) {
    // out holds e.size bytes and the copy writes e.compressed, so unequal sizes would overrun it.
    if (e.compressed != e.size) return damaged;
    std::memcpy(out.data(), input.data(), input.size());
  } else {
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Error{"the update archive cannot be read"};
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call must finish the whole stream: data that would exceed e.size stops without
    // Z_STREAM_END, and data that falls short fails the total_out test.
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.total_out == e.size;
    inflateEnd(&z);
    if (!whole) return damaged;
  }
  const uLong crc = crc32(crc32(0, nullptr, 0), out.data(), static_cast<uInt>(out.size()));
  if (crc != e.crc) return damaged;
  return out;
}

}  // namespace

Result<Packed> find_in_zip(std::span<const std::uint8_t> archive,
                           const std::vector<std::string>& suffixes, std::uint64_t max_size) {
  const Error invalid{"the update archive is not a valid ZIP file"};
  if (archive.size() < 22) return invalid;
  // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
  size_t end = archive.size() - 22;
  // For 100000 bytes the search goes from 99978 down to 34443; a small archive is searched down to
  // 0. Testing end against lowest before the decrement keeps it from wrapping below zero.
  const size_t lowest = archive.size() > 22 + 65535 ? archive.size() - 22 - 65535 : 0;
  while (u32(archive, end) != kEndOfDirectory) {
    if (end == lowest) return invalid;
    --end;
  }
  const std::uint32_t count = u16(archive, end + 10);
  const std::uint64_t dir_size = u32(archive, end + 12), dir_at = u32(archive, end + 16);
  if (count == 0xFFFF || dir_at == 0xFFFFFFFF || dir_at + dir_size > end) return invalid;

  std::vector<Entry> entries;
  size_t at = dir_at;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > dir_at + dir_size || u32(archive, at) != kDirectoryEntry) return invalid;
    Entry e;
    e.flags = u16(archive, at + 8);
    e.method = u16(archive, at + 10);
    e.crc = u32(archive, at + 16);
    e.compressed = u32(archive, at + 20);
    e.size = u32(archive, at + 24);
    const size_t name_length = u16(archive, at + 28);
    // A record is 46 fixed bytes plus name, extra field and comment: lengths 9, 4 and 0 put the
    // next one 59 bytes on. The bound is tested before the name is copied.
    const size_t next = at + 46 + name_length + u16(archive, at + 30) + u16(archive, at + 32);
    e.local = u32(archive, at + 42);
    if (next > dir_at + dir_size) return invalid;
    e.name.assign(reinterpret_cast<const char*>(archive.data()) + at + 46, name_length);
    // One bad name refuses the whole archive, even if that entry would not be chosen.
    if (!safe_entry_name(e.name)) return Error{"the update archive holds an unsafe file name"};
    entries.push_back(std::move(e));
    at = next;
  }

  const Entry* chosen = nullptr;
  for (const Entry& e : entries) {
    if (e.name.ends_with("/")) continue;  // folder
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "bin/setup.exe" gives "setup.exe".
    const std::string_view base = std::string_view(e.name).substr(e.name.rfind('/') + 1);
    if (matches_name(base, suffixes)) {
      // The first match in directory order wins. The pointer stays valid because entries no longer
      // grows.
      chosen = &e;
      break;
    }
  }
  if (!chosen) return Error{"the update archive holds no installer"};
  if (chosen->size > max_size) return Error{"the installer in the update archive is too large"};
  if (chosen->flags & 1) return Error{"the update archive is encrypted"};
  if (chosen->method != 0 && chosen->method != 8)
    return Error{"the update archive uses an unknown compression"};
  auto data = inflate_entry(archive, *chosen);
  if (!data) return Error{data.error()};
  return Packed{chosen->name.substr(chosen->name.rfind('/') + 1), std::move(*data)};
}

}  // namespace pennix::update
