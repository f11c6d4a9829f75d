#include <gtest/gtest.h>

#include "config.h"
#include "services/open_external.h"

namespace pennix::services {
namespace {

TEST(OpenExternal, ScopeOfTheCompiledSettings) {
  std::vector<std::string> opened;
  OpenExternal oe(config::compiled().open_external.scope, [&](const std::string& a) -> Status {
    opened.push_back(a);
    return std::monostate{};
  });
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"https://127.0.0.1:54321/auth/v1/authorize?provider=google", true},
      {"mailto:support@pennix.app", true},
      {"tel:+212600000000", false},  // "+" is not a word character: outside the scope
      {"tel:0600000000", true},
      {"https://", false},
      {"https://x", false},  // the scope needs at least one character after the first word one
      {"https://-evil.example", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"pennix://auth/callback", false},
      {"app://localhost/en/account", false},
      {"ftp://example.com", false},
      {"mailto:", false},
      {" https://example.com", false},
      {"data:text/html,https://example.com", false},
  };
  for (const auto& [address, in] : cases) {
    EXPECT_EQ(oe.in_scope(address), in) << address;
    opened.clear();
    const auto result = oe.open(address);
    EXPECT_EQ(result.ok(), in) << address;
    EXPECT_EQ(opened.size(), in ? 1u : 0u) << address;
  }
}

TEST(OpenExternal, OpenerFailureReachesTheCaller) {
  OpenExternal oe(config::compiled().open_external.scope,
                  [](const std::string&) -> Status { return Error{"no browser"}; });
  const auto result = oe.open("https://example.com/");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no browser");
}

}  // namespace
}  // namespace pennix::services
