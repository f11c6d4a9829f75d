// The update service's pure tables, run on Linux and, cross-built, on Windows: versions,
// manifests, endpoint templates, download kinds and the installers' command lines.
#include <gtest/gtest.h>

#include <string>

#include "services/update/manifest.h"
#include "services/update/minisign.h"
#include "services/update/package.h"
#include "services/update/semver.h"
#include "services/update/updater.h"

namespace pennix::update {
namespace {

// A view made from a literal ends at its first NUL, so a sample holding one would need an explicit
// length.
Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// ---- versions ---------------------------------------------------------------------------------

TEST(Semver, Precedence) {
  // Each row: a < b.
  const std::pair<const char*, const char*> ordered[] = {
      {"0.1.2", "0.1.3"},
      {"0.1.2", "0.2.0"},
      {"0.9.9", "1.0.0"},
      {"0.1.9", "0.1.10"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.1.2", "0.1.3-rc.1"},
      {"1.0.0-2", "1.0.0-10"},
  };
  // Both directions are compared, so a compare() that gave the same sign for any pair would fail.
  // Numeric parts count as numbers (0.1.9 < 0.1.10, beta.2 < beta.11), a numeric identifier sorts
  // below a word (alpha.1 < alpha.beta), and a pre-release sorts below its own release but above
  // the previous one.
  for (const auto& [a, b] : ordered) {
    const auto va = parse_version(a), vb = parse_version(b);
    ASSERT_TRUE(va && vb) << a << " " << b;
    EXPECT_LT(compare(*va, *vb), 0) << a << " < " << b;
    EXPECT_GT(compare(*vb, *va), 0) << b << " > " << a;
  }
  // Build metadata has no weight in precedence, so a version that differs only in it is not newer.
  EXPECT_EQ(compare(*parse_version("1.2.3+build.5"), *parse_version("1.2.3")), 0);
}

// The whole text must match: no `v`, no missing or fourth number, no leading zeros (also in a
// numeric pre-release part), no empty identifier, no trailing space. The last row does not fit in
// 64 bits and must be refused, not wrapped.
TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  for (const char* bad :
       {"", "1", "1.2", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3 ", "1.2.3.4", "1.2.x", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  EXPECT_TRUE(parse_version("10.20.30-rc.1+sha.5114f85"));
}

// ---- manifests ------------------------------------------------------------------------------

TEST(Manifest, Validation) {
  // The second column is a fragment looked for in the error, not the full message. The row with
  // version "0.2" and no download expects the version error, so the version is judged before the
  // download.
  const std::pair<const char*, const char*> cases[] = {
      // body, expected error ("" = valid)
      {R"({"version":"0.2.0","url":"https://x.test/p","signature":"c2ln"})", ""},
      {R"({"version":"0.2.0","notes":"- a","pub_date":"2026-12-01T10:00:00Z",
          "platforms":{"linux-x86_64":{"url":"https://x.test/p","signature":"c2ln"}}})",
       ""},
      {R"({"version":"0.2.0","pub_date":"2026-12-01T10:00:00.123+01:00",
          "url":"https://x.test/p","signature":"s"})",
       ""},
      {R"([1,2])", "not an object"},
      {R"({"version":"0.2"} )", "not a semantic version"},
      {R"({"url":"https://x.test/p","signature":"s"})", "has no version"},
      {R"({"version":"0.2.0","pub_date":"yesterday","url":"https://x.test/p","signature":"s"})",
       "RFC 3339"},
      {R"({"version":"0.2.0","pub_date":"2026-02-30T10:00:00Z","url":"https://x.test/p","signature":"s"})",
       "RFC 3339"},
      {R"({"version":"0.2.0","url":"https://x.test/p"})", "neither platforms nor url"},
      {R"({"version":"0.2.0","platforms":[]})", "platforms are not an object"},
      {R"({"version":"0.2.0","url":"/relative","signature":"s"})", "not absolute"},
      {R"({"version":"0.2.0","notes":5,"url":"https://x.test/p","signature":"s"})", "notes"},
      {"not json", "not an object"},
      {R"({"version":"0.2.0","url":"https://x.test/p","signature":"s","size":1024})", ""},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://x.test/p",
          "signature":"s","size":0}}})",
       ""},
      {R"({"version":"0.2.0","url":"https://x.test/p","signature":"s","size":-1})",
       "size is not a whole number"},
      {R"({"version":"0.2.0","url":"https://x.test/p","signature":"s","size":1.5})",
       "size is not a whole number"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://x.test/p",
          "signature":"s","size":"1024"}}})",
       "size is not a whole number"},
  };
  for (const auto& [body, error] : cases) {
    const auto m = parse_manifest(body);
    // An empty fragment marks a body that must parse.
    if (!*error) {
      EXPECT_TRUE(m) << body << ": " << (m ? "" : m.error());
    } else {
      ASSERT_FALSE(m) << body;
      EXPECT_NE(m.error().find(error), std::string::npos) << m.error();
    }
  }
}

TEST(Manifest, TheDownloadCarriesTheVersionAndTheDeclaredSize) {
  const Target linux_target{"0.1.2", "linux", "x86_64", "bin", {"linux-x86_64"}};
  const auto sized = parse_manifest(R"({"version":"0.2.0+b.1","platforms":{
      "linux-x86_64":{"url":"https://x.test/p","signature":"s","size":4096}}})");
  ASSERT_TRUE(sized) << sized.error();
  const auto d = choose_download(*sized, linux_target);
  ASSERT_TRUE(d) << d.error();
  // The version keeps its build metadata, because the signed version is later held against the
  // offered one in full: 0.1.3+b.7 does not pass for 0.1.3+b.8.
  EXPECT_EQ(d->version, "0.2.0+b.1");
  EXPECT_EQ(d->size, 4096u);
  const auto top =
      parse_manifest(R"({"version":"0.2.0","url":"https://x.test/p","signature":"s"})");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(choose_download(*top, linux_target)->version, "0.2.0");
  // With no size declared the field stays empty; it does not become 0.
  EXPECT_FALSE(choose_download(*top, linux_target)->size);
}

// The date is checked against the calendar: 29 February passes in 2024 and fails in 2025. Second
// 60 is allowed, as are a lower-case `t` and `z` or a space between date and time. The offset is
// required and needs its colon, and a decimal point needs a digit after it.
TEST(Manifest, Rfc3339) {
  for (const char* good : {"2026-12-15T10:00:00Z", "2024-02-29T23:59:60Z", "2026-12-15t10:00:00z",
                           "2026-12-15 10:00:00-05:30", "2026-12-15T10:00:00.5Z"})
    EXPECT_TRUE(valid_rfc3339(good)) << good;
  for (const char* bad : {"2026-12-15", "2026-12-15T10:00:00", "2025-02-29T10:00:00Z",
                          "2026-13-01T10:00:00Z", "2026-12-15T24:00:00Z", "2026-12-15T10:00:00.Z",
                          "2026-12-15T10:00:00+0100", "2026-12-15T10:00:00Zjunk"})
    EXPECT_FALSE(valid_rfc3339(bad)) << bad;
}

TEST(Manifest, EndpointTemplate) {
  // The list of platform keys is empty because the templates draw on the other four values alone.
  const Target t{"0.1.2", "windows", "x86_64", "nsis", {}};
  EXPECT_EQ(fill_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", t),
            "https://h/windows/x86_64/0.1.2?b=nsis");
  // Braces may arrive percent-encoded, %7B and %7D, in either hex case, and are still read as
  // placeholders.
  EXPECT_EQ(fill_endpoint("https://h/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d", t),
            "https://h/windows-x86_64");
  EXPECT_EQ(fill_endpoint("https://h/latest.json", t), "https://h/latest.json");
}

// ---- downloads and installers -----------------------------------------------------------------

TEST(Package, Sniff) {
  // The kind comes from the leading bytes alone; what follows them is not a valid archive or
  // program.
  EXPECT_EQ(sniff(bytes_of("PK\x03\x04rest")), Kind::kZip);
  EXPECT_EQ(sniff(bytes_of("MZ\x90")), Kind::kWindowsExe);
  EXPECT_EQ(sniff(bytes_of(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))), Kind::kMsi);
  // The literal is split because E is a hex digit: written in one piece, the escape would run on
  // into it.
  EXPECT_EQ(sniff(bytes_of("\x7F"
                           "ELF\x02")),
            Kind::kElf);
  // An HTML page served in place of a download matches no known kind.
  EXPECT_EQ(sniff(bytes_of("<html>")), Kind::kUnknown);
  EXPECT_EQ(sniff(Bytes{}), Kind::kUnknown);
}

TEST(Package, WindowsCommandLines) {
  const std::pair<const char*, const char*> quoting[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"with space", "\"with space\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(a\\b)", R"(a\\b)"},
      {R"(a\"b)", R"("a\\\"b")"},
  };
  for (const auto& [arg, quoted] : quoting) EXPECT_EQ(quote_windows_argument(arg), quoted) << arg;

  const auto exe = nsis_install(R"(C:\Users\Zoé\AppData\Local\Temp\pennix\setup.exe)",
                                {"pennix://auth/callback?code=a b"});
  EXPECT_EQ(exe.file, R"(C:\Users\Zoé\AppData\Local\Temp\pennix\setup.exe)");
  EXPECT_EQ(exe.parameters, R"(/P /R /UPDATE /ARGS "pennix://auth/callback?code=a b")");
  // /ARGS stays on the line even when there is nothing to pass on.
  EXPECT_EQ(nsis_install("setup.exe", {}).parameters, "/P /R /UPDATE /ARGS");

  // Two layers of quoting: `two words` is first quoted as an argument, then its quotes are doubled
  // because the whole list sits inside the quoted LAUNCHAPPARGS value.
  const auto msi =
      msi_install(R"(C:\Temp\x y\Pennix.msi)", {"--flag", "two words"}, R"(C:\Windows\System32)");
  // msiexec is named by full path under the system directory passed in, so no search path decides
  // which one runs.
  EXPECT_EQ(msi.file, R"(C:\Windows\System32\msiexec.exe)");
  EXPECT_EQ(
      msi.parameters,
      R"(/i "C:\Temp\x y\Pennix.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""two words""")");
}

// ---- signatures ------------------------------------------------------------------------------

TEST(Minisign, TheTrustedCommentNamesExactlyOneRelease) {
  // scripts/release signs with -t "pennix <version>"; nothing else names a release.
  const std::pair<const char*, const char*> named[] = {
      {"pennix 0.1.3", "0.1.3"},
      {"pennix 1.0.0-rc.1+b.5", "1.0.0-rc.1+b.5"},
  };
  for (const auto& [comment, version] : named) {
    const auto v = signed_release_version(comment);
    ASSERT_TRUE(v) << comment << ": " << v.error();
    EXPECT_EQ(*v, version);
  }
  // Two stages with two errors: the text must begin with exactly `pennix` and one space, then all
  // the rest must be a semantic version. `pennix` fails the first; `pennix ` passes it and fails
  // the second with nothing left; two spaces leave ` 0.1.3`, which is no version either.
  const std::pair<const char*, const char*> refused[] = {
      {"", "does not name a release"},
      {"pennix", "does not name a release"},
      {"pennix ", "does not name a semantic version"},
      {"Pennix 0.1.3", "does not name a release"},
      {" pennix 0.1.3", "does not name a release"},
      {"pennix  0.1.3", "does not name a semantic version"},
      {"pennix v0.1.3", "does not name a semantic version"},
      {"pennix 0.1.3 ", "does not name a semantic version"},
      {"pennix 0.1.3\tfile:pennix", "does not name a semantic version"},
      {"pennix 0.1", "does not name a semantic version"},
      {"timestamp:1767225600\tfile:pennix-0.1.3\thashed", "does not name a release"},
      {"other 0.1.3", "does not name a release"},
  };
  for (const auto& [comment, error] : refused) {
    const auto v = signed_release_version(comment);
    ASSERT_FALSE(v) << comment;
    EXPECT_NE(v.error().find(error), std::string::npos) << v.error();
  }
}

TEST(Minisign, Base64IsReadStrictly) {
  // Line breaks are skipped wherever they stand, since encoded files may be wrapped.
  const std::pair<const char*, const char*> good[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9v\r\nYmFy", "foobar"},
      {"Zm9vYg==\n", "foob"},
      {"+/8=", "\xfb\xff"},
  };
  for (const auto& [text, raw] : good) {
    const auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, raw) << text;
  }
  // Bits left over by padding must be zero: `g` is 32 (100000), so Zg== is `f`, but `h` is 33 and
  // leaves a 1 behind. Wrong padding, text after padding, spaces, tabs and the URL alphabet are
  // refused too.
  for (const char* bad : {"Zg", "Zg=", "Zg===", "Zh==", "Zm9=", "Zm9v YmFy",
                          "Zg==Zg==", "====", "Z", "Zm9v-_8=", "Zm9v\t"})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace pennix::update
