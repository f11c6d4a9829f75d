// The WinHTTP client against a local server (loopback only) in this test process.
#include <gtest/gtest.h>

#include "platform/win/http.h"
#include "test_server.h"

namespace pennix::platform::win {
namespace {

// One canned answer per path.
std::string answer(const std::string& path, const std::string& request) {
  // The Accept value starts 10 characters after the match, the length of "\r\nAccept: ". The
  // search for its end begins at + 2 to step over the line break that opened the match. Without
  // the header, accept stays empty.
  std::string accept;
  if (size_t at = request.find("\r\nAccept: "); at != std::string::npos)
    accept = request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
  // The prefix match also takes "/file?via=moved", the target of the redirect below. Ending the
  // body with the Accept value lets the client's side see which header arrived.
  if (path.starts_with("/file"))
    return TestServer::reply("200 OK", std::string(200000, 'p') + accept);
  if (path == "/moved")
    return "HTTP/1.1 302 Found\r\nLocation: /file?via=moved\r\nContent-Length: "
           "0\r\nConnection: close\r\n\r\n";
  // Two chunks, "a" and "bc", then the zero chunk that ends the body; no Content-Length is sent,
  // so the expected length is nullopt.
  if (path == "/streamed")
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: "
           "close\r\n\r\n1\r\na\r\n2\r\nbc\r\n0\r\n\r\n";
  if (path == "/none") return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
  return TestServer::reply("404 Not Found", "no");
}

TEST(WindowsHttp, StatusLengthAndChunksInOrder) {
  TestServer server(answer);
  ASSERT_GT(server.port, 0);
  struct Case {
    const char* path;
    long status;
    std::optional<std::uint64_t> length;
    std::string body;
  };
  // 200000 + 24 = 200024 bytes. The "/moved" row expects the same body, so the Accept header must
  // survive the redirect.
  const std::string file = std::string(200000, 'p') + "application/octet-stream";
  const Case cases[] = {
      {"/file", 200, file.size(), file},
      {"/moved", 200, file.size(), file},  // redirect followed
      {"/streamed", 200, std::nullopt, "abc"},
      {"/none", 204, std::nullopt, ""},
      {"/missing", 404, 2, "no"},
  };
  WinHttp http;
  for (const auto& c : cases) {
    std::vector<std::string> events;
    std::string body;
    std::optional<update::HttpHead> head;
    auto status = http.get(
        server.url(c.path), {"Accept: application/octet-stream"},
        [&](const update::HttpHead& h) {
          // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
          // returns bool.
          EXPECT_FALSE(head) << c.path << ": the head comes once, first";
          EXPECT_TRUE(body.empty()) << c.path;
          head = h;
          return true;
        },
        [&](std::span<const std::uint8_t> chunk) {
          // Chunks are joined as they arrive, so a lost or swapped one shows up in the body
          // comparison.
          body.append(chunk.begin(), chunk.end());
          return true;
        });
    // A 404 still counts as success here; only a failed transfer yields an error.
    ASSERT_TRUE(status) << c.path << ": " << status.error();
    EXPECT_EQ(*status, c.status) << c.path;
    ASSERT_TRUE(head) << c.path;
    EXPECT_EQ(head->status, c.status) << c.path;
    EXPECT_EQ(head->content_length, c.length) << c.path;
    EXPECT_EQ(body, c.body) << c.path;
  }
}

TEST(WindowsHttp, StopsWhenTheCallerSaysSoAndReportsTransportErrors) {
  TestServer server(answer);
  WinHttp http;
  size_t chunks = 0;
  auto stopped = http.get(
      server.url("/file"), {}, [](const update::HttpHead&) { return true; },
      [&](std::span<const std::uint8_t>) {
        ++chunks;
        // Returning false ends the transfer after one chunk, and get still reports success.
        return false;
      });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(chunks, 1u);
  // The port is saved before the stop, so the next request goes to a port this server no longer
  // serves.
  const int closed = server.port;
  server.stop();
  const auto refused = http.get(
      "http://127.0.0.1:" + std::to_string(closed) + "/file", {},
      [](const update::HttpHead&) { return true; },
      [](std::span<const std::uint8_t>) { return true; });
  EXPECT_FALSE(refused);
  for (const char* bad : {"ftp://127.0.0.1/x", "not an address"})
    EXPECT_FALSE(http.get(
        bad, {}, [](const update::HttpHead&) { return true; },
        [](std::span<const std::uint8_t>) { return true; }))
        << bad;
  EXPECT_FALSE(http.get(
      server.url("/file"), {"X-A: 1\r\nX-B: 2"}, [](const update::HttpHead&) { return true; },
      [](std::span<const std::uint8_t>) { return true; }));
}

}  // namespace
}  // namespace pennix::platform::win
