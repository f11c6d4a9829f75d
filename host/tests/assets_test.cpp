/*
 * Checks the asset pack from the outside: files are packed in memory, opened as a table, then
 * resolved and decoded, and the results are compared with the input. kSite and the helpers are
 * shared; tests run for the codings this build supports, or for the first of them where one is
 * enough. The damage tests patch bytes of a valid blob directly, so they depend on the table's
 * layout as well as its interface. The last test covers content types and needs no table.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/asset_table.h"
#include "assets/content_type.h"
#include "assets/pack.h"

namespace pennix::assets {
namespace {

const char* name_of(Coding c) {
  return c == Coding::brotli ? "brotli" : "zlib";
}

// The codings this build packs and decodes (AssetTable.BuildsCodings says which those are).
std::vector<Coding> codings() {
  std::vector<Coding> out;
  for (Coding c : {Coding::brotli, Coding::zlib})
    if (AssetTable::can_decode(c)) out.push_back(c);
  return out;
}

std::vector<std::uint8_t> pack_or_die(const FileSet& files, Coding coding) {
  auto blob = pack(files, coding);
  EXPECT_TRUE(blob.ok()) << blob.error();
  return blob ? std::move(blob).value() : std::vector<std::uint8_t>{};
}

std::string decoded_text(const Asset& a) {
  auto bytes = AssetTable::decode(a);
  EXPECT_TRUE(bytes.ok()) << a.path;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Writes the four bytes in little-endian order whatever the host's own: 7 becomes 07 00 00 00.
// at() throws instead of writing past the end.
void put_u32(std::vector<std::uint8_t>& blob, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) blob.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The entries cover the ways a request can match: a folder's index.html, a plain .html page, a
// name with a space, and a text file beside a folder of the same stem. There is no "/index.html",
// which the not-found cases rely on.
const FileSet kSite = {
    {"/en/sign-in/index.html", "<p>sign in</p>"},
    {"/en/account/index.html", "<p>account</p>"},
    {"/en/about.html", "<p>about</p>"},
    {"/404.html", "<p>not found</p>"},
    {"/assets/app.js", "console.log(1)"},
    {"/assets/a b.css", "p{}"},
    {"/en/sign-in.txt", "route data"},
};

TEST(AssetTable, BuildsCodings) {
  struct Case {
    Coding coding;
    bool here;
  };
#ifdef _WIN32
  const Case cases[] = {{Coding::brotli, false}, {Coding::zlib, true}};  // no Brotli library
#else
  const Case cases[] = {{Coding::brotli, true}, {Coding::zlib, true}};
#endif
  for (const auto& c : cases) {
    EXPECT_EQ(AssetTable::can_decode(c.coding), c.here) << name_of(c.coding);
    EXPECT_EQ(pack(kSite, c.coding).ok(), c.here) << name_of(c.coding);
  }
}

TEST(AssetTable, ResolvesRequestPaths) {
  struct Case {
    const char* request;
    const char* key;  // nullptr: not found
  };
  // A query or fragment must be ignored, and "%20" must decode to the space in the key. Encoded
  // dot segments and malformed escapes must find nothing, and a doubled trailing slash is not
  // folded into one.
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
  for (Coding coding : codings()) {
    SCOPED_TRACE(name_of(coding));
    const auto blob = pack_or_die(kSite, coding);
    auto table = AssetTable::open(blob);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->coding(), coding);
    for (const auto& c : cases) {
      const auto found = table->resolve(c.request);
      if (c.key == nullptr) {
        EXPECT_FALSE(found.has_value()) << c.request << " → " << (found ? found->path : "");
      } else {
        ASSERT_TRUE(found.has_value()) << c.request;
        EXPECT_EQ(found->path, c.key) << c.request;
        EXPECT_EQ(found->coding, coding) << c.request;
        EXPECT_EQ(decoded_text(*found), kSite.at(c.key)) << c.request;
      }
    }
  }
}

TEST(AssetTable, FallsBackToRootIndexOnlyWhenPresent) {
  FileSet with_root = kSite;
  with_root["/index.html"] = "<p>root</p>";
  const auto blob = pack_or_die(with_root, codings().front());
  auto table = AssetTable::open(blob);
  ASSERT_TRUE(table.ok());
  for (const char* request : {"/", "", "/en/unknown", "/?x=1"}) {
    const auto found = table->resolve(request);
    ASSERT_TRUE(found.has_value()) << request;
    EXPECT_EQ(found->path, "/index.html") << request;
  }
  // The fallback must not hide a page that exists.
  EXPECT_EQ(table->resolve("/en/account")->path, "/en/account/index.html");
}

TEST(AssetTable, DecodesLargeAndBinaryFiles) {
  std::string big;
  // The bytes run through 0 to 250 (0, 138, 25, ...), so NUL and values above 127 occur. The
  // largest product, 199999 * 7919 = 1583792081, still fits a 32-bit int.
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>((i * 7919) % 251));
  const FileSet files = {{"/big.bin", big}, {"/empty.txt", ""}};
  for (Coding coding : codings()) {
    SCOPED_TRACE(name_of(coding));
    const auto blob = pack_or_die(files, coding);
    auto table = AssetTable::open(blob);
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(decoded_text(*table->find("/big.bin")), big);
    EXPECT_EQ(decoded_text(*table->find("/empty.txt")), "");
  }
}

TEST(AssetTable, RefusesDamagedBlobs) {
  const auto good = pack_or_die(kSite, codings().front());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
  };
  // Each copy differs from the good blob in one respect, so a wrongly accepted one points to one
  // check. The patches assume the magic at byte 0, the version at 4 and the coding at 8.
  auto truncated = good;
  truncated.resize(40);
  auto bad_magic = good;
  bad_magic[0] = 'X';
  auto old_version = good;
  put_u32(old_version, 4, 1);
  auto unknown_coding = good;
  put_u32(unknown_coding, 8, 7);
  auto bad_offset = good;
  // Byte 3 of the little-endian offset is its highest, so 0x7f there gives at least 0x7f000000
  // (2130706432).
  bad_offset[kTableHeader + 8 + 3] = 0x7f;  // first entry's data offset far past the end
  const Case cases[] = {{"empty", {}},
                        {"truncated", truncated},
                        {"bad magic", bad_magic},
                        {"old version", old_version},
                        {"unknown coding", unknown_coding},
                        {"offset out of bounds", bad_offset}};
  for (const auto& c : cases) EXPECT_FALSE(AssetTable::open(c.blob).ok()) << c.name;
}

// The coding is the table's: a table labelled with another coding than its data's is refused
// where this build lacks that coder, and otherwise fails entry by entry, never giving a body.
TEST(AssetTable, NeverDecodesWithTheWrongCoder) {
  for (Coding coding : codings()) {
    const Coding other = coding == Coding::zlib ? Coding::brotli : Coding::zlib;
    SCOPED_TRACE(std::string(name_of(coding)) + " labelled " + name_of(other));
    auto blob = pack_or_die(kSite, coding);
    put_u32(blob, 8, static_cast<std::uint32_t>(other));
    auto table = AssetTable::open(blob);
    ASSERT_EQ(table.ok(), AssetTable::can_decode(other));
    // Where the other coder is absent, the refusal by open() was the expected result and there is
    // nothing to decode.
    if (!table) continue;
    for (size_t i = 0; i < table->size(); ++i)
      EXPECT_FALSE(AssetTable::decode(table->at(i)).ok()) << table->at(i).path;
  }
}

TEST(AssetTable, DamagedEntriesFailToDecode) {
  std::string body;
  // The numbers go 0, 919, 838, ... and repeat after 1000 lines, which gives the coders a long
  // text they can compress.
  for (int i = 0; i < 4000; ++i) body += "line " + std::to_string(i * 7919 % 1000) + "\n";
  // One entry's fields: data offset at +8, data length at +12, decoded size at +16.
  constexpr size_t kLength = kTableHeader + 12, kSize = kTableHeader + 16;
  struct Case {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>& blob, std::uint32_t length, std::uint32_t size);
    bool zlib_only;  // Brotli streams carry no checksum: a changed byte may decode to other text
  };
  // Shortening the length field leaves the data in place but hides its tail from the decoder. The
  // last two patches count back from the end of the blob, where they expect the single file's
  // data; a zlib stream ends with its checksum, so the last byte belongs to that.
  const Case cases[] = {
      {"truncated", [](auto& b, auto length, auto) { put_u32(b, kLength, length / 2); }, false},
      {"one byte short", [](auto& b, auto length, auto) { put_u32(b, kLength, length - 1); },
       false},
      {"decoded size too small", [](auto& b, auto, auto size) { put_u32(b, kSize, size - 1); },
       false},
      {"decoded size too large", [](auto& b, auto, auto size) { put_u32(b, kSize, size + 1); },
       false},
      {"bytes changed", [](auto& b, auto length, auto) { b[b.size() - length / 2] ^= 0x55; }, true},
      {"checksum changed", [](auto& b, auto, auto) { b[b.size() - 1] ^= 0x01; }, true},
  };
  for (Coding coding : codings()) {
    const auto good = pack_or_die({{"/a.txt", body}}, coding);
    const auto entry = AssetTable::open(good)->at(0);
    // Taken from the undamaged table, as the patches are relative to the true length and size.
    const auto length = static_cast<std::uint32_t>(entry.compressed.size());
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name_of(coding)) + ": " + c.name);
      auto blob = good;
      c.damage(blob, length, entry.size);
      auto table = AssetTable::open(blob);
      // open() must still succeed on these blobs; the damage has to come to light in decode().
      ASSERT_TRUE(table.ok());
      auto decoded = AssetTable::decode(table->at(0));
      // For a changed Brotli stream either a failure or a different text passes; only getting the
      // original body back is wrong.
      if (coding == Coding::zlib || !c.zlib_only)
        EXPECT_FALSE(decoded.ok());
      else
        EXPECT_FALSE(decoded.ok() && std::string(decoded->begin(), decoded->end()) == body);
    }
  }
}

TEST(ContentType, FromExtension) {
  // The less obvious cases: an upper-case extension must match too, a dot in a folder name does
  // not start an extension, and a name without a known one gets the generic binary type.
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
