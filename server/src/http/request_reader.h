// Reads one HTTP/1.1 request from the bytes a connection delivers, in whatever pieces they come,
// with Beast's parser under our bounds: the head's size, its number of fields, the body's size
// whether it is sent with Content-Length or chunked. The request is handed to the routes as the
// request type they take (path decoded, query parsed); its answer is shaped for the wire (one
// byte range at most).
#pragma once

#include <httplib.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pennix::http {

struct RequestLimits {
  std::size_t max_head_bytes = 64 * 1024;  // request line and fields together
  std::size_t max_fields = 100;
  std::uint64_t max_body_bytes = 32 * 1024 * 1024;
};

// What a refused request is answered with before its connection is closed.
struct Refusal {
  int status = 400;
  std::string message;
};

class RequestReader {
 public:
  enum class State {
    NeedMore,   // feed more bytes
    HeadReady,  // the head is complete and acceptable; the body (if any) follows
    Complete,   // the whole request is read: take() it
    Refused,    // refusal() says how to answer; the connection must close afterwards
  };

  explicit RequestReader(RequestLimits limits);

  // Parses as much of `buffer` as it can and consumes what it parsed. After HeadReady the caller
  // may answer an "Expect: 100-continue" and then calls feed again (with the same buffer) to
  // read the body.
  State feed(boost::beast::flat_buffer& buffer);
  // The peer closed its side: a request cut short is refused (without an answer worth sending).
  State end_of_input();

  bool head_started() const { return started_; }
  bool expects_continue() const;
  std::optional<std::uint64_t> declared_length() const;
  std::uint64_t body_bytes() const;
  bool keep_alive() const;
  bool is_head_method() const;
  const Refusal& refusal() const { return refusal_; }

  // The complete request, as the routes take it; nullopt with refusal() set when its target
  // cannot be one (not a path, not decodable).
  std::optional<httplib::Request> take(const std::string& remote_addr, int remote_port);

 private:
  State refuse(int status, std::string message);

  RequestLimits limits_;
  std::unique_ptr<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  bool started_ = false;
  bool head_checked_ = false;
  Refusal refusal_;
};

// The methods the routes answer; any other is refused before it reaches them.
bool known_method(std::string_view method);

// A byte range of a body of `size` bytes as the Range header asks for it: nullopt when the
// header is absent, malformed or asks for several ranges (the whole body is then sent, as a
// server may), an empty optional range when it cannot be satisfied.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
enum class RangeAnswer { Whole, Partial, Unsatisfiable };
RangeAnswer single_range(std::string_view header, std::uint64_t size, ByteRange& out);

// The answer for `req` as it goes on the wire: status defaulted, a single satisfiable byte range
// applied to a whole 200 answer of GET, no body for HEAD, 204 and 304. Exposed for tests.
struct WireAnswer {
  int status = 200;
  std::string body;
  std::uint64_t content_length = 0;
  bool has_body = true;  // false: no Content-Length and no body (204, 304, 1xx)
};
WireAnswer shape_answer(const httplib::Request& req, httplib::Response& res);

}  // namespace pennix::http
