// Asset resolution for any request path the web view can send, on a small packed table: a hit is
// always one of the table's keys, and the content is what was packed under it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "assets/pack.h"

namespace {

const pennix::assets::FileSet kFiles = {
    {"/en/sign-in/index.html", "<!doctype html><title>Sign in</title>"},
    {"/en/account/index.html", "<!doctype html><title>Home</title>"},
    {"/404.html", "not found"},
    {"/assets/app.js", "console.log(1)"},
    {"/fonts/inter.woff2", std::string("wOF2\0\0", 6)},
    {"/.well-known/assetlinks.json", "[]"},
};

const pennix::assets::AssetTable& table() {
  static const std::vector<std::uint8_t> blob = [] {
    auto packed = pennix::assets::pack(kFiles, pennix::assets::Coding::brotli, 1);
    if (!packed) std::abort();
    return std::move(packed).value();
  }();
  static const pennix::assets::AssetTable t = [] {
    auto opened = pennix::assets::AssetTable::open(blob);
    if (!opened) std::abort();
    return std::move(opened).value();
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto asset = table().resolve(path);
  if (!asset) return 0;
  const auto it = kFiles.find(std::string(asset->path));
  if (it == kFiles.end()) std::abort();
  const auto bytes = pennix::assets::AssetTable::decode(*asset);
  if (!bytes || std::string(bytes->begin(), bytes->end()) != it->second) std::abort();
  return 0;
}
