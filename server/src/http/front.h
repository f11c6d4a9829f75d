// The HTTP/1.1 front of the backend. One event loop reads every connection, so a slow or hostile
// client holds a socket and a small buffer, never a worker: a request's head must arrive within
// a deadline and within size and field-count bounds, its body within a size bound however it is
// sent and at a minimum pace. Only complete requests reach the worker threads that run the routes
// (which block on the database); their answers are written back by the event loop, a single byte
// range at most.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "http/client_address.h"
#include "http/request_reader.h"

namespace pennix::http {

struct FrontOptions {
  RequestLimits limits;
  // From a request's first byte to the end of its head.
  std::chrono::milliseconds head_timeout{10000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idle_timeout{5000};
  // A body must come at least this fast, after a grace period.
  std::chrono::milliseconds body_grace{30000};
  std::size_t body_min_bytes_per_second = 32 * 1024;
  // Answers likewise must be taken at least this fast by the client.
  std::chrono::milliseconds write_grace{30000};
  std::size_t write_min_bytes_per_second = 64 * 1024;
  std::size_t max_connections = 4096;
  std::size_t max_connections_per_client = 256;  // not counted for trusted proxies
  std::size_t workers = 96;
  std::size_t max_requests_per_connection = 1000;
  TrustedProxies trusted_proxies;
};

using RequestHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

class Front {
 public:
  Front(FrontOptions options, RequestHandler handler);
  ~Front();
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  // Listens on host:port (0: a free port, SO_REUSEADDR without SO_REUSEPORT); the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); every request handed to a worker has been answered when it returns.
  void run();
  // From any thread.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pennix::http
