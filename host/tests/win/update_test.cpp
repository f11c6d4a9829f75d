// The update service as the Windows program runs it: WinHTTP to a local server, the manifest
// read, the installer downloaded and checked with libgcrypt against the minisign tool's
// signatures (host/windows/signing-fixtures) before anything reaches the install step.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "../window_thread.h"
#include "minisign_fixtures.h"
#include "platform/win/http.h"
#include "services/update.h"
#include "test_server.h"

namespace pennix::services {
namespace {

using bridge::json;
using platform::win::TestServer;

// The bytes signing-fixtures signs, and the same with one byte changed.
const std::string kInstaller("the installer\0\1 bytes", 21);
// As long as the original, so a length check cannot tell them apart and the signature has to.
const std::string kTampered("the installer\0\2 bytes", 21);

using testing::WindowThread;

// Offers version 0.1.3 for one platform. The address and signature are put in without JSON
// escaping, so they must contain no quote or backslash.
std::string manifest(const std::string& installer_url, const char* signature) {
  return R"({"version":"0.1.3","notes":"- fixes","pub_date":"2026-12-01T10:00:00Z",)"
         R"("platforms":{"windows-x86_64-nsis":{"url":")" +
         installer_url + R"(","signature":")" + signature + R"("}}})";
}

TEST(WindowsUpdate, ChecksDownloadsAndVerifiesBeforeInstalling) {
  // Filled on the server's thread and compared on the test's, hence the mutex.
  std::vector<std::string> requests;
  std::mutex requests_mutex;
  // The handler uses `server` itself to build addresses. That works because it runs only once a
  // request arrives, which needs the port to be known.
  TestServer server([&](const std::string& path, const std::string&) {
    {
      std::lock_guard lock(requests_mutex);
      requests.push_back(path);
    }
    // The case's installer path travels at the end of the check address:
    // "/latest/windows/0.1.2/tampered.exe" leaves "/tampered.exe", which the manifest then names.
    // One server can so serve each case without being told which is running.
    const std::string endpoint = "/latest/windows/0.1.2";
    if (path.starts_with(endpoint + "/")) {
      const std::string installer = path.substr(endpoint.size());
      // The older release's signature (signed "pennix 0.1.1") offered as 0.1.3.
      return TestServer::reply(
          "200 OK",
          manifest(server.url(installer),
                   installer == "/replayed.exe" ? kFixtureOlderSignature : kFixtureSignature));
    }
    if (path == "/installer.exe" || path == "/replayed.exe")
      return TestServer::reply("200 OK", kInstaller);
    if (path == "/tampered.exe") return TestServer::reply("200 OK", kTampered);
    return TestServer::reply("404 Not Found", "no");
  });
  ASSERT_GT(server.port, 0);
  struct Case {
    const char* name;
    const char* installer;  // served under this path, named in the manifest
    const char* key;        // the configured update key
    const char* refusal;    // nullptr: verified and handed to the install step
  };
  // One case passes and three fail for different reasons. In the last, bytes and signature belong
  // together and the key is right; only the version in the signed comment betrays that it is an
  // older release.
  const Case cases[] = {
      {"signed by the configured key", "/installer.exe", kFixtureKey, nullptr},
      {"signed by another key", "/installer.exe", kFixtureOtherKey, "another key"},
      {"changed after signing", "/tampered.exe", kFixtureKey, "does not match"},
      {"an older release offered as newer", "/replayed.exe", kFixtureKey,
       "signed as version 0.1.1, not as the offered 0.1.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Service, events and window are new for each case, so a download of one case cannot satisfy
    // the install of the next.
    WindowThread window;
    bridge::Events events;
    std::vector<std::string> progress;
    events.set_sink([&](const std::string& event, const json& payload) {
      EXPECT_EQ(event, kUpdateProgressEvent);
      progress.push_back(payload["event"].get<std::string>());
    });
    // Stays empty unless the service calls the install step, which here only keeps the bytes it is
    // given.
    std::optional<update::Bytes> installed;
    // The service fills the placeholders with "windows" and "0.1.2". The passed function posts its
    // tasks to the window thread, and the last one stands in for running the installer.
    UpdateService service(
        {{server.url("/latest/{{target}}/{{current_version}}") + c.installer}, c.key, "passive"},
        "0.1.2", std::make_unique<platform::win::WinHttp>(),
        [&](std::function<void()> task) { window.post(std::move(task)); }, &events,
        [&](update::Bytes verified) -> Result<bool> {
          installed = std::move(verified);
          return true;
        });

    // Succeeds even in the cases refused later: the manifest is only read here, and the signature
    // is judged after the download.
    const auto found = window.call([&](bridge::Done done) { service.check(done); });
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found->is_object()) << found->dump();
    EXPECT_EQ((*found)["version"], "0.1.3");
    EXPECT_EQ((*found)["currentVersion"], "0.1.2");
    EXPECT_EQ((*found)["body"], "- fixes");
    // The id given out by the check ties the download and the install to the update that was
    // found.
    const json rid = {{"rid", (*found)["rid"]}, {"channel", "c1"}};

    const auto downloaded = window.call([&](bridge::Done done) { service.download(rid, done); });
    // Called even after a refused download, to show that the install step cannot be reached that
    // way.
    const auto install = window.call([&](bridge::Done done) { service.install(rid, done); });
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Started");
    // Holds for refused downloads too: "Finished" means the transfer ended, not that the bytes
    // were accepted.
    EXPECT_EQ(progress.back(), "Finished");
    if (c.refusal == nullptr) {
      EXPECT_TRUE(downloaded.ok()) << downloaded.error();
      EXPECT_TRUE(install.ok()) << install.error();
      ASSERT_TRUE(installed.has_value());
      EXPECT_EQ(std::string(installed->begin(), installed->end()), kInstaller);
    } else {
      ASSERT_FALSE(downloaded.ok());
      EXPECT_NE(downloaded.error().find(c.refusal), std::string::npos) << downloaded.error();
      ASSERT_FALSE(install.ok());
      // The refused bytes are not kept, so to the service it is as if nothing had been downloaded.
      EXPECT_EQ(install.error(), "the update has not been downloaded");
      EXPECT_FALSE(installed.has_value()) << "refused bytes reached the install step";
    }
  }
  // Per case: the endpoint filled in for this build, then the installer the manifest names.
  std::vector<std::string> expected;
  // Two requests per case, in this order. The exact comparison also shows that installing fetches
  // nothing again and that a refusal leads to no second try.
  for (const auto& c : cases) {
    expected.push_back(std::string("/latest/windows/0.1.2") + c.installer);
    expected.push_back(c.installer);
  }
  // The server's thread is still running at this point, so the list is read under its lock.
  std::lock_guard lock(requests_mutex);
  EXPECT_EQ(requests, expected);
}

}  // namespace
}  // namespace pennix::services
