// The asset tables this build links in, packed at build time by the real packer in zlib coding:
// a small fixture folder decoded byte for byte against the folder itself, and the interface's
// own start page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "assets/embedded.h"
#include "assets/pack.h"
#include "config.h"
#include "platform/win/utf16.h"
#include "services/process.h"

extern "C" const std::uint8_t pennix_asset_fixture_begin[];
extern "C" const std::uint8_t pennix_asset_fixture_end[];

namespace pennix::assets {
namespace {

namespace fs = std::filesystem;

Result<AssetTable> fixture_table() {
  return AssetTable::open(std::span<const std::uint8_t>(
      pennix_asset_fixture_begin,
      static_cast<size_t>(pennix_asset_fixture_end - pennix_asset_fixture_begin)));
}

// The folder the table was packed from, written beside this program by asset-fixture.cmake.
fs::path fixture_folder() {
  auto exe = platform::win::path_from_utf8(services::Process::current_executable());
  return exe ? exe->parent_path() / L"asset-fixture" : fs::path();
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(EmbeddedAssets, FixtureFolderDecodesByteForByte) {
  auto table = fixture_table();
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table->coding(), Coding::zlib);
  auto files = read_folder(fixture_folder());
  ASSERT_TRUE(files.ok()) << files.error();
  // The keys are UTF-8 on both sides: the packer's on Linux and this reader's through UTF-16.
  const std::vector<std::string> keys = {"/ar/مصاريف.html", "/assets/big.txt", "/café menu.txt",
                                         "/empty.txt", "/index.html"};
  std::vector<std::string> on_disk;
  for (const auto& [key, bytes] : *files) on_disk.push_back(key);
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(on_disk, sorted);
  ASSERT_EQ(table->size(), keys.size());
  ASSERT_GT(files->at("/assets/big.txt").size(), 256u * 1024);  // many inflate windows
  for (const auto& [key, bytes] : *files) {
    const auto asset = table->find(key);
    ASSERT_TRUE(asset.has_value()) << key;
    auto decoded = AssetTable::decode(*asset);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_TRUE(text(*decoded) == bytes)
        << key << ": " << decoded->size() << " bytes decoded, " << bytes.size() << " on disk";
  }
}

TEST(EmbeddedAssets, FixtureRequestsResolve) {
  auto table = fixture_table();
  ASSERT_TRUE(table.ok()) << table.error();
  const std::pair<const char*, const char*> cases[] = {
      {"/ar/%D9%85%D8%B5%D8%A7%D8%B1%D9%8A%D9%81", "/ar/مصاريف.html"},
      {"/caf%C3%A9%20menu.txt?x=1", "/café menu.txt"},
      {"/assets/big.txt", "/assets/big.txt"},
      {"/", "/index.html"},
      {"/ar/unknown", "/index.html"},
  };
  for (const auto& [request, key] : cases) {
    const auto asset = table->resolve(request);
    ASSERT_TRUE(asset.has_value()) << request;
    EXPECT_EQ(asset->path, key) << request;
    EXPECT_TRUE(AssetTable::decode(*asset).ok()) << request;
  }
}

// The damaged-entry tables run on this build too (assets_test.cpp); here the linked table's own
// bytes, copied and cut, fail cleanly rather than giving part of the body.
TEST(EmbeddedAssets, CutOrChangedEntryFailsCleanly) {
  auto table = fixture_table();
  ASSERT_TRUE(table.ok()) << table.error();
  const auto big = *table->find("/assets/big.txt");
  struct Case {
    const char* name;
    size_t keep;      // bytes of the coded entry kept
    size_t flip = 0;  // offset of a byte changed (0: none)
  };
  const size_t n = big.compressed.size();
  const Case cases[] = {
      {"cut in half", n / 2}, {"last byte missing", n - 1}, {"one byte changed", n, n / 3}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> coded(big.compressed.begin(), big.compressed.begin() + c.keep);
    if (c.flip) coded[c.flip] ^= 0x20;
    Asset damaged = big;
    damaged.compressed = coded;
    EXPECT_FALSE(AssetTable::decode(damaged).ok()) << c.name;
  }
}

// The page the main window opens first, from the compiled configuration.
TEST(EmbeddedAssets, InterfaceStartPageDecodes) {
  auto table = embedded_table();
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table->coding(), Coding::zlib);
  const std::string start = config::compiled().windows.at(0).start_path;
  const auto page = table->resolve(start);
  ASSERT_TRUE(page.has_value()) << start;
  EXPECT_EQ(page->path, start + "index.html");
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  auto decoded = AssetTable::decode(*page);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(text(*decoded).substr(0, 15), "<!doctype html>");
}

}  // namespace
}  // namespace pennix::assets
