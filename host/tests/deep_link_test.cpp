/*
 * Checks how deep links enter the host and reach the page. A link from the command line is emitted
 * as an event by start, while a link handed over later goes out as an event only if the page is
 * listening and otherwise waits in a queue. listener_ready returns the waiting links and switches
 * to events; page_loading switches back to queueing, so the order of these calls decides which way
 * a link takes.
 */
#include <gtest/gtest.h>

#include "services/deep_link.h"

namespace pennix::services {
namespace {

TEST(DeepLink, CommandLineRule) {
  struct Case {
    std::vector<std::string> args;
    // No value means that the command line did not count as a link at all, which is not the same
    // as an empty list.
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
    // The sink has to be set by now, because start emits the event itself.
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
  // Empty, because start already sent its link as an event. The call is still needed: until it is
  // made, accept would queue the links below instead of emitting them.
  EXPECT_TRUE(dl.listener_ready().empty());
  // Drops the start-up event, so that index 0 below is the first link handed over.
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
  // Follows the one accepted link; the four refused after it left it alone.
  EXPECT_EQ(dl.current(), std::vector<std::string>{"pennix://auth/callback?code=second"});
}

// Links handed over while no listener is there (before the first page subscribes, or between a
// reload's start and the new page's subscription) wait, and reach the page once it listens.
TEST(DeepLink, QueuedWhileNoListener) {
  bridge::Events events;
  std::vector<bridge::json> emitted;
  events.set_sink([&](const std::string&, const bridge::json& p) { emitted.push_back(p); });
  DeepLink dl({"pennix"}, &events);
  dl.start({});
  using L = std::vector<std::string>;

  EXPECT_TRUE(dl.accept("pennix://auth/callback?code=a"));  // the first page is still loading
  EXPECT_FALSE(dl.accept("https://evil.example/"));
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(dl.listener_ready(), (L{"pennix://auth/callback?code=a"}));
  EXPECT_TRUE(dl.listener_ready().empty());  // handed to the page once

  EXPECT_TRUE(dl.accept("pennix://auth/callback?code=b"));  // the page listens: an event
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0], bridge::json(L{"pennix://auth/callback?code=b"}));

  dl.page_loading();  // a reload: the old listener is gone
  EXPECT_TRUE(dl.accept("pennix://auth/callback?code=c"));
  EXPECT_TRUE(dl.accept("pennix://auth/callback?code=d"));
  // Still only the event for b: c and d are waiting in the queue.
  EXPECT_EQ(emitted.size(), 1u);
  EXPECT_EQ(dl.listener_ready(),
            (L{"pennix://auth/callback?code=c", "pennix://auth/callback?code=d"}));

  dl.page_loading();  // a flood while loading keeps the newest links
  // Offers n0 to n(kMaxQueued + 4), five more than the queue holds. Each one is still accepted,
  // and n0 to n4 give way to the newer ones.
  for (size_t i = 0; i < DeepLink::kMaxQueued + 5; ++i)
    EXPECT_TRUE(dl.accept("pennix://auth/callback?code=n" + std::to_string(i)));
  const auto kept = dl.listener_ready();
  ASSERT_EQ(kept.size(), DeepLink::kMaxQueued);
  EXPECT_EQ(kept.back(), "pennix://auth/callback?code=n" + std::to_string(DeepLink::kMaxQueued + 4));
  EXPECT_EQ(emitted.size(), 1u);
}

}  // namespace
}  // namespace pennix::services
