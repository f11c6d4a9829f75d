// Brotli decoding of one asset, apart from the table so the lookup builds where no Brotli
// library is at hand.
#include <brotli/decode.h>

#include "assets/asset_table.h"

namespace pennix::assets {

Result<std::vector<std::uint8_t>> AssetTable::decode(const Asset& asset) {
  std::vector<std::uint8_t> out(asset.size);
  size_t decoded = out.size();
  if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                              out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != out.size())
    return Error{"asset table: cannot decode " + std::string(asset.path)};
  return out;
}

}  // namespace pennix::assets
