// Decoding of one asset in its table's coding, apart from the lookup. Brotli is built where the
// library is at hand (PENNIX_ASSETS_BROTLI, the Linux build); zlib everywhere.
#include <zlib.h>

#ifdef PENNIX_ASSETS_BROTLI
#include <brotli/decode.h>
#endif

#include "assets/asset_table.h"

namespace pennix::assets {
namespace {

// Decodes into exactly `out`: true only when the stream ends where the entry ends and fills
// `out` to the byte.
bool inflate_exact(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::uint8_t none = 0;  // zlib refuses a null output pointer, even with no room
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.empty() ? &none : out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.total_out == out.size() && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

#ifdef PENNIX_ASSETS_BROTLI
bool brotli_exact(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  size_t decoded = out.size();
  return BrotliDecoderDecompress(in.size(), in.data(), &decoded, out.data()) ==
             BROTLI_DECODER_RESULT_SUCCESS &&
         decoded == out.size();
}
#endif

}  // namespace

bool AssetTable::can_decode(Coding coding) {
  switch (coding) {
    case Coding::zlib:
      return true;
    case Coding::brotli:
#ifdef PENNIX_ASSETS_BROTLI
      return true;
#else
      return false;
#endif
  }
  return false;
}

Result<std::vector<std::uint8_t>> AssetTable::decode(const Asset& asset) {
  std::vector<std::uint8_t> out(asset.size);
  bool ok = false;
  switch (asset.coding) {
    case Coding::zlib:
      ok = inflate_exact(asset.compressed, out);
      break;
    case Coding::brotli:
#ifdef PENNIX_ASSETS_BROTLI
      ok = brotli_exact(asset.compressed, out);
#endif
      break;
  }
  if (!ok) return Error{"asset table: cannot decode " + std::string(asset.path)};
  return out;
}

}  // namespace pennix::assets
