/*
 * Converts sample texts from UTF-8 to UTF-16 and back, expecting the same text, and checks that
 * malformed input is refused in both directions.
 */
#include <gtest/gtest.h>

#include "platform/win/utf16.h"

namespace pennix::platform::win {
namespace {

TEST(Utf16, RoundTripsAndRefusesBrokenText) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"Zo\xC3\xA9", L"Zo\u00E9"},
      {"\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF", L"\u0645\u062D\u0645\u062F"},  // Arabic
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
      {"\xF0\x9F\x92\xB8", L"\U0001F4B8"},  // outside the BMP: a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    auto wide = to_utf16(c.utf8);
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_TRUE(wide) << c.utf8;
    EXPECT_EQ(*wide, c.utf16) << c.utf8;
    auto back = to_utf8(*wide);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.utf8);
  }
  // \xE6 opens a three-byte sequence, so "a\xE6\x97" lacks its last byte; \xED\xA0\x80 would
  // decode to U+D800.
  for (const char* broken :
       {"\xC3", "\xFF", "a\xE6\x97", "\xED\xA0\x80"})  // cut, invalid, surrogate
    EXPECT_FALSE(to_utf16(broken)) << broken;
  EXPECT_FALSE(to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))));  // lone surrogate
}

}  // namespace
}  // namespace pennix::platform::win
