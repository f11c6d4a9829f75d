// minisign checks on Windows (libgcrypt underneath), against signatures the minisign tool made
// at build time.
#include <gtest/gtest.h>

#include "minisign_fixtures.h"
#include "services/update/minisign.h"
#include "services/update/package.h"

namespace pennix::update {
namespace {

// The bytes host/windows/signing-fixtures signs.
const std::string kData("the installer\0\1 bytes", 21);

// Keeps the NUL inside `kData`, since the string's own length is used.
Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Packs altered signature and key text again, so that the verifier gets past decoding and judges
// the content. Three bytes become four characters and a shorter rest is padded: "M" gives "TQ==".
std::string base64(std::string_view raw) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < raw.size(); i += 3) {
    // The casts matter: a plain `char` above 0x7f would be sign-extended and overwrite the bits of
    // its neighbours.
    const unsigned v = static_cast<unsigned char>(raw[i]) << 16 |
                       static_cast<unsigned char>(raw[i + 1]) << 8 |
                       static_cast<unsigned char>(raw[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One byte left gives two characters and two "="; two bytes give three and one. With nothing
  // left neither branch runs.
  if (i + 1 == raw.size()) {
    const unsigned v = static_cast<unsigned char>(raw[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == raw.size()) {
    const unsigned v =
        static_cast<unsigned char>(raw[i]) << 16 | static_cast<unsigned char>(raw[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

TEST(WindowsMinisign, VerifiesWhatTheToolSigned) {
  const auto d = bytes_of(kData);
  // Both signature forms must pass and fail the same way, so the whole body runs for each.
  for (const char* sig : {kFixtureSignature, kFixtureLegacySignature}) {
    SCOPED_TRACE(sig == kFixtureSignature ? "pre-hashed" : "legacy");
    const auto ok = verify_minisign(d, sig, kFixtureKey);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, "pennix 0.1.3");  // the trusted comment, once its signature holds
    // The key line alone is accepted too.
    const std::string file = *base64_decode(kFixtureKey);
    // The fixture is a whole key file in base64: a comment line, then the key line. The 56
    // characters after the first newline are that key, 42 bytes once decoded.
    EXPECT_TRUE(verify_minisign(d, sig, file.substr(file.find('\n') + 1, 56)));

    auto tampered = d;
    // A single flipped bit in a copy, with signature and key unchanged, so only the data can be
    // the cause.
    tampered[3] ^= 1;
    const auto changed = verify_minisign(tampered, sig, kFixtureKey);
    ASSERT_FALSE(changed);
    EXPECT_NE(changed.error().find("does not match"), std::string::npos) << changed.error();
    // The data is intact here. The error has to name the key, not report a mismatch of the data.
    const auto wrong_key = verify_minisign(d, sig, kFixtureOtherKey);
    ASSERT_FALSE(wrong_key);
    EXPECT_NE(wrong_key.error().find("another key"), std::string::npos);
  }
}

TEST(WindowsMinisign, RefusesMalformedInput) {
  const auto d = bytes_of(kData);
  const std::string file = *base64_decode(kFixtureSignature);
  // The leading newline keeps the search from matching inside "untrusted comment: ". The searched
  // text is 18 characters long, so `at` is the first character of the comment itself.
  const size_t at = file.find("\ntrusted comment: ") + 18;
  std::string forged = file;
  // The signature over the data still holds after this; only the one that covers the trusted
  // comment can catch the change.
  forged.insert(at, "x");
  std::string flipped = file;  // one bit of the signature line itself
  flipped[file.find('\n') + 20] ^= 1;
  // Each input is paired with a part of the expected error, which shows which step refused it:
  // decoding, layout or the trusted comment.
  const std::pair<std::string, std::string> cases[] = {
      {"not base64 at all!", "not valid base64"},
      {base64("just text"), "not a minisign signature"},
      {base64(forged), "trusted comment"},
      {"", "not a minisign signature"},
  };
  for (const auto& [signature, error] : cases) {
    const auto r = verify_minisign(d, signature, kFixtureKey);
    ASSERT_FALSE(r) << signature;
    EXPECT_NE(r.error().find(error), std::string::npos) << r.error();
  }
  // The flipped character may be another base64 digit or none at all, so only the refusal is
  // checked, not its text.
  EXPECT_FALSE(verify_minisign(d, base64(flipped), kFixtureKey));
  EXPECT_FALSE(verify_minisign(d, kFixtureSignature, ""));
  EXPECT_FALSE(verify_minisign(d, kFixtureSignature, "%%%"));
  // Decodes well and has the two lines of a key file, but the second is no key.
  EXPECT_FALSE(verify_minisign(d, kFixtureSignature, base64("untrusted comment: x\nnot a key\n")));
}

}  // namespace
}  // namespace pennix::update
