// The WinHTTP client against a local server (loopback only) in this test process.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <thread>

#include "platform/win/http.h"

namespace pennix::platform::win {
namespace {

// A small HTTP/1.1 server on 127.0.0.1, one canned answer per path, one request per connection.
struct Server {
  SOCKET listener = INVALID_SOCKET;
  int port = 0;
  std::atomic<bool> running{true};
  std::thread thread;

  static std::string answer(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    std::string accept;
    if (size_t at = request.find("\r\nAccept: "); at != std::string::npos)
      accept = request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
    auto whole = [](const char* status, const std::string& body) {
      return std::string("HTTP/1.1 ") + status +
             "\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    };
    if (path.starts_with("/file")) return whole("200 OK", std::string(200000, 'p') + accept);
    if (path == "/moved")
      return "HTTP/1.1 302 Found\r\nLocation: /file?via=moved\r\nContent-Length: "
             "0\r\nConnection: close\r\n\r\n";
    if (path == "/streamed")
      return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: "
             "close\r\n\r\n1\r\na\r\n2\r\nbc\r\n0\r\n\r\n";
    if (path == "/none") return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    return whole("404 Not Found", "no");
  }

  Server() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      return;
    port = ntohs(addr.sin_port);
    thread = std::thread([this] {
      while (running) {
        const SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const int n = recv(client, buffer, sizeof(buffer), 0);
          if (n <= 0) break;
          request.append(buffer, static_cast<size_t>(n));
        }
        const std::string reply = answer(request);
        for (size_t sent = 0; sent < reply.size();) {
          const int n = send(client, reply.data() + sent, static_cast<int>(reply.size() - sent), 0);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        shutdown(client, SD_SEND);
        closesocket(client);
      }
    });
  }
  void stop() {
    running = false;
    closesocket(listener);  // ends the accept
    if (thread.joinable()) thread.join();
  }
  ~Server() { stop(); }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

TEST(WindowsHttp, StatusLengthAndChunksInOrder) {
  Server server;
  ASSERT_GT(server.port, 0);
  struct Case {
    const char* path;
    long status;
    std::optional<std::uint64_t> length;
    std::string body;
  };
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
          EXPECT_FALSE(head) << c.path << ": the head comes once, first";
          EXPECT_TRUE(body.empty()) << c.path;
          head = h;
          return true;
        },
        [&](std::span<const std::uint8_t> chunk) {
          body.append(chunk.begin(), chunk.end());
          return true;
        });
    ASSERT_TRUE(status) << c.path << ": " << status.error();
    EXPECT_EQ(*status, c.status) << c.path;
    ASSERT_TRUE(head) << c.path;
    EXPECT_EQ(head->status, c.status) << c.path;
    EXPECT_EQ(head->content_length, c.length) << c.path;
    EXPECT_EQ(body, c.body) << c.path;
  }
}

TEST(WindowsHttp, StopsWhenTheCallerSaysSoAndReportsTransportErrors) {
  Server server;
  WinHttp http;
  size_t chunks = 0;
  auto stopped = http.get(
      server.url("/file"), {}, [](const update::HttpHead&) { return true; },
      [&](std::span<const std::uint8_t>) {
        ++chunks;
        return false;
      });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(chunks, 1u);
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
