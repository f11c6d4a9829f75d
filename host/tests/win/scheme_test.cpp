/*
 * Registers a URL scheme for the current user, reads the registry values back and removes them
 * again. `value` is the tests' view of the registry, reading below the key that `register_scheme`
 * is expected to write. The tests share that one key, so each relies on it being absent when a
 * refusal is checked and leaves it absent at its end.
 */
#include <gtest/gtest.h>

#include "platform/win/scheme.h"
#include "platform/win/utf16.h"

namespace pennix::platform::win {
namespace {

namespace fs = std::filesystem;

// A scheme of the tests' own, so a run on a real machine leaves the user's `pennix:` alone.
constexpr const char* kScheme = "pennix-test";
// Has to name the same scheme as `kScheme`, or the checks would look at a key the registration
// never touches.
constexpr std::wstring_view kKey = L"Software\\Classes\\pennix-test";

// Tells a missing value, `nullopt`, from a failed read, which also fails the test. An empty `name`
// reads the key's default value.
std::optional<std::string> value(std::wstring_view subkey, std::wstring_view name) {
  auto v = read_user_string(std::wstring(kKey) + std::wstring(subkey), name);
  EXPECT_TRUE(v) << (v ? "" : v.error());
  return v ? *v : std::nullopt;
}

TEST(WindowsScheme, WrittenAndReadBack) {
  // The second program is registered over the first with no removal between, so its checks also
  // show that old values are replaced. Its path covers letters outside ASCII.
  const fs::path programs[] = {
      LR"(C:\Program Files\Pennix\pennix.exe)",
      L"C:\\Users\\Zo\u00E9 \u0645\u062D\u0645\u062F\\AppData\\Local\\Programs\\Pennix\\pennix.exe",
  };
  for (const fs::path& exe : programs) {
    const std::string shown = path_to_utf8(exe);
    ASSERT_TRUE(register_scheme(kScheme, "Pennix", exe)) << shown;
    EXPECT_EQ(value(L"", L""), "URL:Pennix");
    EXPECT_EQ(value(L"", L"URL Protocol"), "");
    EXPECT_EQ(value(L"\\DefaultIcon", L""), "\"" + shown + "\",0");
    // The shell passes the address as the one argument after the quoted program.
    EXPECT_EQ(value(L"\\shell\\open\\command", L""), "\"" + shown + "\" \"%1\"");
  }
  // One call has to take the subkeys along: both the open command and the top key are gone
  // afterwards.
  ASSERT_TRUE(unregister_scheme(kScheme));
  EXPECT_EQ(value(L"\\shell\\open\\command", L""), std::nullopt);
  EXPECT_EQ(value(L"", L""), std::nullopt);
  EXPECT_TRUE(unregister_scheme(kScheme)) << "removing what is not there is no failure";
}

TEST(WindowsScheme, RefusesWhatIsNotASchemeOrAProgramPath) {
  // The scheme becomes part of a registry path, so a backslash would lead to another key. Both the
  // check itself and the registration have to refuse each name.
  for (const char* bad :
       {"", "1pennix", "pennix:", "pen nix", "pennix\\..\\Run", "pennix/x", "p\xC3\xA9nnix"}) {
    EXPECT_FALSE(valid_scheme(bad)) << bad;
    EXPECT_FALSE(register_scheme(bad, "Pennix", LR"(C:\p\pennix.exe)")) << bad;
  }
  for (const char* good : {"pennix", "web+pennix", "x-pennix.test", "P1"})
    EXPECT_TRUE(valid_scheme(good)) << good;
  EXPECT_FALSE(register_scheme(kScheme, "Pennix", L"pennix.exe"));  // relative
  // Holds only if the key was absent before the call.
  EXPECT_EQ(value(L"", L""), std::nullopt) << "nothing is written for a refused registration";
}

}  // namespace
}  // namespace pennix::platform::win
