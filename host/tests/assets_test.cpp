#include <gtest/gtest.h>

#include <string>

#include "assets/asset_table.h"
#include "assets/content_type.h"
#include "assets/pack.h"

namespace pennix::assets {
namespace {

std::vector<std::uint8_t> pack_or_die(const FileSet& files) {
  auto blob = pack(files);
  EXPECT_TRUE(blob.ok());
  return std::move(blob).value();
}

std::string decoded_text(const Asset& a) {
  auto bytes = AssetTable::decode(a);
  EXPECT_TRUE(bytes.ok());
  return std::string(bytes->begin(), bytes->end());
}

const FileSet kSite = {
    {"/en/sign-in/index.html", "<p>sign in</p>"},
    {"/en/account/index.html", "<p>account</p>"},
    {"/en/about.html", "<p>about</p>"},
    {"/404.html", "<p>not found</p>"},
    {"/assets/app.js", "console.log(1)"},
    {"/assets/a b.css", "p{}"},
    {"/en/sign-in.txt", "route data"},
};

TEST(AssetTable, ResolvesRequestPaths) {
  const auto blob = pack_or_die(kSite);
  auto table = AssetTable::open(blob);
  ASSERT_TRUE(table.ok()) << table.error();
  struct Case {
    const char* request;
    const char* key;  // nullptr: not found
  };
  const Case cases[] = {
      {"/en/sign-in/", "/en/sign-in/index.html"},
      {"/en/sign-in", "/en/sign-in/index.html"},
      {"/en/sign-in/?error=auth_failed", "/en/sign-in/index.html"},
      {"/en/sign-in#top", "/en/sign-in/index.html"},
      {"/en/account", "/en/account/index.html"},
      {"/en/about", "/en/about.html"},
      {"/en/sign-in.txt", "/en/sign-in.txt"},
      {"/assets/app.js?v=1", "/assets/app.js"},
      {"/assets/a%20b.css", "/assets/a b.css"},
      {"/404.html", "/404.html"},
      {"/en/unknown", nullptr},
      {"/", nullptr},
      {"", nullptr},
      {"/%2e%2e/en/sign-in/", nullptr},
      {"/en/%2e%2e/en/account", nullptr},
      {"/assets/%zz.js", nullptr},
      {"/assets/app.js%", nullptr},
      {"/assets/app.js%4", nullptr},
      {"/en/sign-in//", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = table->resolve(c.request);
    if (c.key == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.request << " → " << (found ? found->path : "");
    } else {
      ASSERT_TRUE(found.has_value()) << c.request;
      EXPECT_EQ(found->path, c.key) << c.request;
      EXPECT_EQ(decoded_text(*found), kSite.at(c.key)) << c.request;
    }
  }
}

TEST(AssetTable, FallsBackToRootIndexOnlyWhenPresent) {
  FileSet with_root = kSite;
  with_root["/index.html"] = "<p>root</p>";
  const auto blob = pack_or_die(with_root);
  auto table = AssetTable::open(blob);
  ASSERT_TRUE(table.ok());
  for (const char* request : {"/", "", "/en/unknown", "/?x=1"}) {
    const auto found = table->resolve(request);
    ASSERT_TRUE(found.has_value()) << request;
    EXPECT_EQ(found->path, "/index.html") << request;
  }
  EXPECT_EQ(table->resolve("/en/account")->path, "/en/account/index.html");
}

TEST(AssetTable, DecodesLargeAndBinaryFiles) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>((i * 7919) % 251));
  const FileSet files = {{"/big.bin", big}, {"/empty.txt", ""}};
  const auto blob = pack_or_die(files);
  auto table = AssetTable::open(blob);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(decoded_text(*table->find("/big.bin")), big);
  EXPECT_EQ(decoded_text(*table->find("/empty.txt")), "");
}

TEST(AssetTable, RefusesDamagedBlobs) {
  const auto good = pack_or_die(kSite);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
  };
  auto truncated = good;
  truncated.resize(40);
  auto bad_magic = good;
  bad_magic[0] = 'X';
  auto bad_offset = good;
  bad_offset[12 + 8 + 3] = 0x7f;  // first entry's data offset far past the end
  const Case cases[] = {{"empty", {}},
                        {"truncated", truncated},
                        {"bad magic", bad_magic},
                        {"offset out of bounds", bad_offset}};
  for (const auto& c : cases) EXPECT_FALSE(AssetTable::open(c.blob).ok()) << c.name;
}

TEST(AssetTable, CorruptDataFailsToDecode) {
  auto blob = pack_or_die({{"/a.txt", std::string(1000, 'a')}});
  blob[blob.size() - 2] ^= 0xff;
  blob[blob.size() - 3] ^= 0xff;
  auto table = AssetTable::open(blob);
  ASSERT_TRUE(table.ok());
  auto decoded = AssetTable::decode(*table->find("/a.txt"));
  EXPECT_FALSE(decoded.ok() &&
               std::string(decoded->begin(), decoded->end()) == std::string(1000, 'a'));
}

TEST(ContentType, FromExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/en/sign-in/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/en/sign-in.txt", "text/plain; charset=utf-8"},
      {"/manifest.json", "application/json"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/nav-logo.png", "image/png"},
      {"/og.jpg", "image/jpeg"},
      {"/icon.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/LOGO.PNG", "image/png"},
      {"/.well-known/apple-app-site-association", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace pennix::assets
