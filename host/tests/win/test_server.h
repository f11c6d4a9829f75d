// A small HTTP/1.1 server on 127.0.0.1 (Winsock) inside a test process: one request per
// connection, each answered with the whole reply `answer` gives for the request's path.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace pennix::platform::win {

// The constructor opens the socket and starts the thread, and the destructor stops it. The thread
// holds `this`, so the object must stay in place while it runs.
struct TestServer {
  // path, whole request → whole reply (status line, headers, body)
  using Answer = std::function<std::string(const std::string& path, const std::string& request)>;

  SOCKET listener = INVALID_SOCKET;
  // Stays 0 if the socket could not be set up; a test has to check it before using `url`.
  int port = 0;
  // Atomic because `stop` clears it from another thread than the one that reads it.
  std::atomic<bool> running{true};
  std::thread thread;

  // A complete reply with a Content-Length.
  static std::string reply(const char* status, const std::string& body) {
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  }

  // `answer` is called on the server's thread, so whatever it shares with the test needs a lock.
  explicit TestServer(Answer answer) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port is left at 0, so the system picks a free one and parallel runs do not collide;
    // `getsockname` then tells which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      return;
    port = ntohs(addr.sin_port);
    thread = std::thread([this, answer = std::move(answer)] {
      while (running) {
        // Clients are served one after another; a second one waits in the backlog until the first
        // is done.
        const SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers; a body still on its way is not waited
        // for.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const int n = recv(client, buffer, sizeof(buffer), 0);
          if (n <= 0) break;
          request.append(buffer, static_cast<size_t>(n));
        }
        // The path lies between the first two spaces: in "GET /a.exe HTTP/1.1" it starts at 4 and
        // is "/a.exe".
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        const std::string out = answer(path, request);
        // `send` may take only part of the reply, so it goes on from where it stopped.
        for (size_t sent = 0; sent < out.size();) {
          const int n = send(client, out.data() + sent, static_cast<int>(out.size() - sent), 0);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        shutdown(client, SD_SEND);
        closesocket(client);
      }
    });
  }
  // The flag is cleared before the socket is closed, and the join comes last so the thread is gone
  // before the members it uses. An explicit call may precede the destructor's, hence the
  // `joinable` check.
  void stop() {
    running = false;
    closesocket(listener);  // ends the accept
    if (thread.joinable()) thread.join();
  }
  ~TestServer() { stop(); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

}  // namespace pennix::platform::win
