/*
 * Sends raw JSON messages through the bridge and checks what comes back to the page. A message
 * passes together with its caller's window and page address, and the JSON reply has an ok flag
 * that tells a value from an error. Counting handlers show whether a refusal came before any
 * handler ran. Other tests cover the compiled allow-list, the script text that delivers an event,
 * the sink that has to be set before an event is emitted, and commands whose answer arrives after
 * handle_async has returned.
 */
#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "config.h"

namespace pennix::bridge {
namespace {

// The handlers keep the calls pointer, so the counter must outlive the returned bridge.
// secret.read has a handler but is listed only for the window "other", so a call from "main" is
// refused by the list and not for want of a handler.
Bridge make_bridge(int* calls) {
  Bridge b("app://localhost",
           {{"main", {"app.version", "get_startup_deeplink", "boom"}}, {"other", {"secret.read"}}});
  b.add("app.version", [calls](const json&, const Caller&) -> Result<json> {
    ++*calls;
    return json("0.1.2");
  });
  b.add("get_startup_deeplink", [calls](const json& args, const Caller&) -> Result<json> {
    ++*calls;
    return args;  // echoes, to show arguments arrive
  });
  b.add("secret.read", [calls](const json&, const Caller&) -> Result<json> {
    ++*calls;
    return json("secret");
  });
  // Throws instead of returning an Error, so the bridge has to turn the exception into a reply:
  // the command name, a colon and the exception's text. It leaves the counter alone, which lets
  // its row share the zero-calls check with the refusals.
  b.add("boom",
        [](const json&, const Caller&) -> Result<json> { throw std::runtime_error("exploded"); });
  return b;
}

TEST(Bridge, AllowListAndOrigin) {
  struct Case {
    const char* name;
    const char* window;
    const char* page;
    const char* message;
    bool ok;
    const char* value_or_error;  // exact value (JSON) when ok, error prefix otherwise
  };
  const Case cases[] = {
      {"allowed", "main", "app://localhost/en/sign-in/",
       R"({"id":1,"command":"app.version","args":null})", true, R"("0.1.2")"},
      {"args passed", "main", "app://localhost/en/account",
       R"({"id":2,"command":"get_startup_deeplink","args":{"a":1}})", true, R"({"a":1})"},
      {"no args", "main", "app://localhost/", R"({"id":3,"command":"app.version"})", true,
       R"("0.1.2")"},
      {"not in this window's list", "main", "app://localhost/",
       R"({"id":4,"command":"secret.read"})", false, "refused: command"},
      {"unknown window", "popup", "app://localhost/", R"({"id":5,"command":"app.version"})", false,
       "refused: command"},
      {"foreign origin", "main", "https://evil.example/", R"({"id":6,"command":"app.version"})",
       false, "refused: the page is not on the app origin"},
      {"look-alike host", "main", "app://localhost.evil/", R"({"id":7,"command":"app.version"})",
       false, "refused: the page is not on the app origin"},
      {"no page", "main", "", R"({"id":8,"command":"app.version"})", false,
       "refused: the page is not on the app origin"},
      {"data page", "main", "data:text/html,x", R"({"id":9,"command":"app.version"})", false,
       "refused: the page is not on the app origin"},
      {"not json", "main", "app://localhost/", "{nope", false, "refused: malformed message"},
      {"no command", "main", "app://localhost/", R"({"id":10})", false,
       "refused: malformed message"},
      {"command not text", "main", "app://localhost/", R"({"id":11,"command":5})", false,
       "refused: malformed message"},
      {"handler throws", "main", "app://localhost/", R"({"id":12,"command":"boom"})", false,
       "boom: exploded"},
  };
  for (const auto& c : cases) {
    // Counter and bridge are new for each row, so the count below belongs to this one message.
    int calls = 0;
    const Bridge b = make_bridge(&calls);
    const json reply = json::parse(b.handle(c.message, Caller{c.window, c.page}));
    EXPECT_EQ(reply["ok"].get<bool>(), c.ok) << c.name << ": " << reply.dump();
    if (c.ok) {
      EXPECT_EQ(reply["value"], json::parse(c.value_or_error)) << c.name;
      EXPECT_EQ(calls, 1) << c.name;
    } else {
      // rfind with start position 0 can only match at the very beginning, which makes this a
      // prefix test; the rest of the error text is left open.
      EXPECT_EQ(reply["error"].get<std::string>().rfind(c.value_or_error, 0), 0u)
          << c.name << ": " << reply["error"];
      EXPECT_EQ(calls, 0) << c.name;
    }
    // With exceptions off, the row that is not JSON parses to a discarded value and has no id to
    // compare. In the other rows, refused ones included, the reply must repeat the id that was
    // sent.
    const json sent = json::parse(c.message, nullptr, false);
    if (!sent.is_discarded() && sent.contains("id")) {
      EXPECT_EQ(reply["id"], sent["id"]) << c.name;
    }
  }
}

TEST(Bridge, CompiledAllowListOfMainWindow) {
  const auto& cfg = config::compiled();
  // Stops the test here on a mismatch, since entry 0 is read next.
  ASSERT_EQ(cfg.allow_list.size(), 1u);
  EXPECT_EQ(cfg.allow_list[0].first, "main");
  const auto& cmds = cfg.allow_list[0].second;
  for (const char* c :
       {"get_startup_deeplink", "app.version", "log.write", "deepLink.getCurrent", "process.exit",
        "process.restart", "openExternal.open", "update.check", "update.download", "update.install",
        "update.downloadAndInstall", "locale.set"})
    EXPECT_TRUE(cmds.contains(c)) << c;
  EXPECT_FALSE(cmds.contains("shell.execute"));
}

TEST(Bridge, EventScriptCannotBreakOut) {
  // The payload must come back out of the script as exactly the data that went in.
  const json payloads[] = {
      json::array({"pennix://a\");alert(1);//\u2028</script>"}),
      json::array({"pennix://auth/callback?code=x&y='1'"}),
      json(nullptr),
  };
  const std::string prefix =
      R"(window.pennixHost&&window.pennixHost.dispatch("deep-link://new-url",)";
  for (const auto& payload : payloads) {
    const std::string script = event_script("deep-link://new-url", payload);
    // Has to be an assertion that stops the test: the substr calls below count on a script at
    // least as long as the prefix.
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 2), ");") << script;
    // Cuts off the prefix and the closing ");" so that only the payload argument is left; for the
    // null payload that is the text null.
    const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 2);
    EXPECT_EQ(json::parse(literal), payload) << script;
    // U+2028 ended a line inside JavaScript string literals before ES2019, so it must appear
    // escaped, while parsing the literal still gives the character back.
    EXPECT_EQ(script.find("\u2028"), std::string::npos);
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
    // comparison.
    for (char c : script) EXPECT_GT(static_cast<unsigned char>(c), 0x1f) << script;
  }
}

// An event emitted without a sink is dropped, not kept for later, so "early" never shows up.
// "late2" is the event name followed by the dumped payload 2.
TEST(Bridge, EventsGoToTheSinkOnlyOnceSet) {
  Events events;
  std::vector<std::string> seen;
  events.emit("early", json(1));
  events.set_sink([&](const std::string& e, const json& p) { seen.push_back(e + p.dump()); });
  events.emit("late", json(2));
  EXPECT_EQ(seen, std::vector<std::string>{"late2"});
}

TEST(Bridge, RepliesThatComeLater) {
  Bridge b("app://localhost", {{"main", {"update.check", "app.version"}}});
  // Keeps the callback beyond the handler's return, so the test itself picks the moment of the
  // answer.
  Done pending;
  int async_calls = 0;
  b.add_async("update.check", [&](const json& args, const Caller&, Done done) {
    ++async_calls;
    EXPECT_EQ(args, json({{"x", 1}}));
    pending = std::move(done);
  });
  b.add("app.version", [](const json&, const Caller&) -> Result<json> { return json("0.1.2"); });
  const Caller page{"main", "app://localhost/en/sign-in/"};
  std::vector<std::string> replies;
  auto collect = [&](std::string r) { replies.push_back(std::move(r)); };

  b.handle_async(R"({"id":7,"command":"update.check","args":{"x":1}})", page, collect);
  EXPECT_TRUE(replies.empty());  // answered later
  // The callback runs collect before it returns, so the reply can be counted right after the two
  // calls.
  pending(json("found"));
  pending(Error{"a second answer is dropped"});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(json::parse(replies[0]), json({{"id", 7}, {"ok", true}, {"value", "found"}}));

  // Synchronous commands, refusals and malformed messages answer at once through the same path.
  replies.clear();
  b.handle_async(R"({"id":8,"command":"app.version"})", page, collect);
  b.handle_async(R"({"id":9,"command":"update.check"})", Caller{"main", "https://evil.example/"},
                 collect);
  b.handle_async("{not json", page, collect);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(json::parse(replies[0])["value"], "0.1.2");
  EXPECT_EQ(json::parse(replies[1])["ok"], false);
  EXPECT_EQ(json::parse(replies[2])["error"], "refused: malformed message");
  // Still 1 from the first request: the foreign page was refused before the update.check handler
  // was reached.
  EXPECT_EQ(async_calls, 1);
  // The synchronous entry refuses a command that only answers later instead of blocking.
  EXPECT_EQ(json::parse(b.handle(R"({"id":1,"command":"update.check"})", page))["ok"], false);
}

}  // namespace
}  // namespace pennix::bridge
