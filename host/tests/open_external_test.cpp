#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "config.h"
#include "services/open_external.h"

namespace pennix::services {
namespace {

const config::OpenExternalSettings& scope() { return config::compiled().open_external; }

TEST(OpenExternal, ScopeOfTheCompiledSettings) {
  std::vector<std::string> opened;
  OpenExternal oe(scope(), [&](const std::string& a) -> Status {
    opened.push_back(a);
    return std::monostate{};
  });
  const std::string longest = "https://example.com/" + std::string(scope().max_length - 20, 'a');
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"https://127.0.0.1:54321/auth/v1/authorize?provider=google", true},
      {"mailto:support@pennix.app", true},
      {"tel:+212600000000", false},  // "+" is not a word character: outside the scope
      {"tel:0600000000", true},
      {"https://", false},
      {"https://x", false},  // the scope needs at least one character after the first word one
      {"https://-evil.example", false},
      {"https://x\nexample.com", false},  // no line break right after the first word character
      {"https://ex\nample.com", true},    // ... but one further on is inside, as before
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"pennix://auth/callback", false},
      {"app://localhost/en/account", false},
      {"ftp://example.com", false},
      {"mailto:", false},
      {" https://example.com", false},
      {"data:text/html,https://example.com", false},
      {longest, true},
      {longest + "a", false},
      {"https://example.com/" + std::string(100000, 'a'), false},
      {"https://" + std::string(100000, 'w'), false},
  };
  for (const auto& [address, in] : cases) {
    const std::string name = address.substr(0, 60);
    EXPECT_EQ(oe.in_scope(address), in) << name;
    opened.clear();
    const auto result = oe.open(address);
    EXPECT_EQ(result.ok(), in) << name;
    EXPECT_EQ(opened.size(), in ? 1u : 0u) << name;
  }
  const auto too_long = oe.open("https://example.com/" + std::string(100000, 'a'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_NE(too_long.error().find("longer than"), std::string::npos) << too_long.error();
}

// The matcher decides exactly as the scope's regular expression does, on short addresses made of
// the characters that matter (prefix letters, word and non-word characters, line breaks).
TEST(OpenExternal, AgreesWithTheScopePattern) {
  const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
  const std::string prefixes[] = {"", "mailto:", "tel:", "http://", "https://", "https:/", "http:",
                                  "tel", "mail"};
  const std::string alphabet = "aZ9_-+:/.@ \n\r\x80\t%";
  std::mt19937 random(20261216);
  for (int i = 0; i < 20000; ++i) {
    std::string s = prefixes[random() % std::size(prefixes)];
    const size_t extra = random() % 6;
    for (size_t k = 0; k < extra; ++k) s.push_back(alphabet[random() % alphabet.size()]);
    EXPECT_EQ(matches_scope(scope(), s), std::regex_search(s, pattern)) << '"' << s << '"';
  }
}

TEST(OpenExternal, OpenerFailureReachesTheCaller) {
  OpenExternal oe(scope(), [](const std::string&) -> Status { return Error{"no browser"}; });
  const auto result = oe.open("https://example.com/");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no browser");
}

}  // namespace
}  // namespace pennix::services
