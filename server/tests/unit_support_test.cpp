// The support form's request rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/support.h"

namespace pennix::support {
namespace {

// Builds support requests as JSON text and checks what parse makes of them: a filled message when
// the request is accepted, an empty one and an error text when it is refused. The fields are
// passed as json values, not strings, so that a test can also send a number or null, and repeat
// brings a field exactly to a limit or one past it.
std::string body(const nlohmann::json& name, const nlohmann::json& email,
                 const nlohmann::json& message) {
  return nlohmann::json{{"name", name}, {"email", email}, {"message", message}}.dump();
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SupportMessage, AcceptsAndTrims) {
  const auto p = parse(body("  Amina  ", " amina@example.ma\n", "\tMy export is empty.  "));
  // Stops the test here if nothing was parsed, since the lines below dereference the message.
  ASSERT_TRUE(p.message) << p.error;
  EXPECT_EQ(p.message->name, "Amina");
  EXPECT_EQ(p.message->email, "amina@example.ma");
  EXPECT_EQ(p.message->message, "My export is empty.");
}

TEST(SupportMessage, LengthsCountCharactersNotBytes) {
  // 200 Arabic letters are 400 bytes and still within the name's 200 characters.
  EXPECT_TRUE(parse(body(repeat("ب", 200), "a@b.ma", "x")).message);
  EXPECT_FALSE(parse(body(repeat("ب", 201), "a@b.ma", "x")).message);
  EXPECT_TRUE(parse(body("A", "a@b.ma", repeat("é", 5000))).message);
  // 5000 letters of two bytes each passed above as 10000 bytes; one letter more is refused.
  EXPECT_FALSE(parse(body("A", "a@b.ma", repeat("é", 5001))).message);
}

TEST(SupportMessage, Refusals) {
  struct Case {
    const char* label;
    // Owns its text, because body() returns a temporary that a plain pointer would outlive.
    std::string body;
    const char* error_part;
  };
  // In the oversized row 71680 spaces end in one x, so the trimmed message would be a single
  // character and only the size of the whole body can be the ground for refusal.
  const Case cases[] = {
      {"not JSON", "name=a&email=b", "JSON object"},
      {"JSON array", "[1,2]", "JSON object"},
      {"empty body", "", "JSON object"},
      {"missing name", R"({"email":"a@b.ma","message":"hi"})", "`name`"},
      {"blank name", body("   ", "a@b.ma", "hi"), "`name`"},
      {"name not a string", body(42, "a@b.ma", "hi"), "`name`"},
      {"message null", body("A", "a@b.ma", nullptr), "`message`"},
      {"no at sign", body("A", "amina.example.ma", "hi"), "`email`"},
      {"two at signs", body("A", "a@b@c.ma", "hi"), "`email`"},
      {"no dot in domain", body("A", "a@localhost", "hi"), "`email`"},
      {"blank inside address", body("A", "a b@c.ma", "hi"), "`email`"},
      {"address too long", body("A", repeat("a", 320) + "@b.ma", "hi"), "`email`"},
      {"message too long", body("A", "a@b.ma", repeat("x", 5001)), "`message`"},
      {"body over 64 KiB", body("A", "a@b.ma", repeat(" ", 70 * 1024) + "x"), "too large"},
      {"invalid UTF-8", std::string(R"({"name":"\xff","email":"a@b.ma","message":"hi"})"),
       "JSON object"},
  };
  for (const Case& c : cases) {
    const auto p = parse(c.body);
    EXPECT_FALSE(p.message) << c.label;
    EXPECT_NE(p.error.find(c.error_part), std::string::npos) << c.label << ": " << p.error;
  }
}

}  // namespace
}  // namespace pennix::support
