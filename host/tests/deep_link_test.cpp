#include <gtest/gtest.h>

#include "services/deep_link.h"

namespace pennix::services {
namespace {

TEST(DeepLink, CommandLineRule) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> links;
  };
  using L = std::vector<std::string>;
  const Case cases[] = {
      {{"pennix://auth/callback?code=test"}, L{"pennix://auth/callback?code=test"}},
      {{"PENNIX://auth/callback"}, L{"PENNIX://auth/callback"}},
      {{"pennix:opaque"}, L{"pennix:opaque"}},
      {{}, std::nullopt},
      {{"pennix://auth/callback?code=a", "pennix://auth/callback?code=b"}, std::nullopt},
      {{"pennix://auth/callback?code=a", "--flag"}, std::nullopt},
      {{"https://example.com/"}, std::nullopt},
      {{"pennixx://auth"}, std::nullopt},
      {{"not a url"}, std::nullopt},
      {{"/home/user/file"}, std::nullopt},
      {{"pennix:"}, std::nullopt},
      {{"pennix://" + std::string(DeepLink::kMaxLength, 'a')}, std::nullopt},
  };
  for (const auto& c : cases) {
    bridge::Events events;
    std::vector<bridge::json> emitted;
    events.set_sink([&](const std::string& e, const bridge::json& p) {
      EXPECT_EQ(e, "deep-link://new-url");
      emitted.push_back(p);
    });
    DeepLink dl({"pennix"}, &events);
    dl.start(c.args);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(dl.startup_links(), c.links) << name;
    if (c.links) {
      EXPECT_EQ(dl.current(), *c.links) << name;
      ASSERT_EQ(emitted.size(), 1u) << name;
      EXPECT_EQ(emitted[0], bridge::json(*c.links)) << name;
    } else {
      EXPECT_TRUE(dl.current().empty()) << name;
      EXPECT_TRUE(emitted.empty()) << name;
    }
  }
}

TEST(DeepLink, HandedOverLinks) {
  bridge::Events events;
  std::vector<bridge::json> emitted;
  events.set_sink([&](const std::string&, const bridge::json& p) { emitted.push_back(p); });
  DeepLink dl({"pennix"}, &events);
  dl.start({"pennix://auth/callback?code=first"});
  emitted.clear();
  const std::pair<const char*, bool> cases[] = {
      {"pennix://auth/callback?code=second", true},
      {"https://evil.example/", false},
      {"pennix://auth/x y", false},
      {"", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& [link, accepted] : cases) {
    const size_t before = emitted.size();
    EXPECT_EQ(dl.accept(link), accepted) << link;
    EXPECT_EQ(emitted.size(), before + (accepted ? 1 : 0)) << link;
  }
  EXPECT_EQ(emitted.at(0), bridge::json({"pennix://auth/callback?code=second"}));
  // The start-up links stay what the process was started with.
  EXPECT_EQ(dl.startup_links(), std::vector<std::string>{"pennix://auth/callback?code=first"});
  EXPECT_EQ(dl.current(), std::vector<std::string>{"pennix://auth/callback?code=second"});
}

}  // namespace
}  // namespace pennix::services
