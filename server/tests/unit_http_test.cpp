// The HTTP front's pieces as tables: the request reader fed in every piece size, byte ranges,
// forwarded client addresses, per-client windows and the JSON depth bound.
#include <gtest/gtest.h>

#include <cstring>

#include "http/client_address.h"
#include "http/client_limit.h"
#include "http/request_reader.h"
#include "util/json_depth.h"

using pennix::http::RequestLimits;
using pennix::http::RequestReader;
using State = pennix::http::RequestReader::State;

namespace {

struct Outcome {
  State state = State::NeedMore;
  int status = 0;  // the refusal's
  std::string method, path, body;
  httplib::Params params;
};

// Feeds `wire` in pieces of `piece` bytes, as a network might deliver it.
Outcome read_request(const std::string& wire, std::size_t piece, RequestLimits limits = {}) {
  RequestReader reader(limits);
  boost::beast::flat_buffer buffer;
  State state = State::NeedMore;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    const std::string part = wire.substr(at, piece);
    auto room = buffer.prepare(part.size());
    std::memcpy(room.data(), part.data(), part.size());
    buffer.commit(part.size());
    do state = reader.feed(buffer);
    while (state == State::HeadReady);
    if (state == State::Complete || state == State::Refused) break;
  }
  Outcome out;
  out.state = state;
  if (state == State::Refused) out.status = reader.refusal().status;
  if (state == State::Complete) {
    auto req = reader.take("10.0.0.1", 5000);
    if (!req) {
      out.state = State::Refused;
      out.status = reader.refusal().status;
      return out;
    }
    out.method = req->method;
    out.path = req->path;
    out.body = req->body;
    out.params = req->params;
  }
  return out;
}

std::string chunked(const std::string& body, std::size_t chunk) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string part = body.substr(at, chunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace

TEST(HttpRequestReader, ReadsRequestsInAnyPieces) {
  const std::string json_body = R"({"item":"café ☕","amount":4})";
  struct Case {
    std::string name, wire, method, path, body;
  };
  const std::vector<Case> cases = {
      {"get with query",
       "GET /rest/v1/expenses?select=id,amount&item=eq.caf%C3%A9+noir HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET", "/rest/v1/expenses", ""},
      {"content length",
       "POST /api/support HTTP/1.1\r\nHost: h\r\nContent-Length: " +
           std::to_string(json_body.size()) + "\r\n\r\n" + json_body,
       "POST", "/api/support", json_body},
      {"chunked",
       "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(json_body, 5),
       "POST", "/x", json_body},
      {"encoded path", "DELETE /storage/v1/object/a/b%20c.txt HTTP/1.1\r\nHost: h\r\n\r\n",
       "DELETE", "/storage/v1/object/a/b c.txt", ""},
      {"http/1.0 without host", "HEAD / HTTP/1.0\r\n\r\n", "HEAD", "/", ""},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, c.wire.size()}) {
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
      const auto out = read_request(c.wire, piece);
      ASSERT_EQ(out.state, State::Complete) << out.status;
      EXPECT_EQ(out.method, c.method);
      EXPECT_EQ(out.path, c.path);
      EXPECT_EQ(out.body, c.body);
    }
  const auto form = read_request(
      "POST /auth/v1/authorize?provider=google HTTP/1.1\r\nHost: h\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\nContent-Length: 22\r\n\r\nemail=a%40b.c&name=A+B",
      5);
  ASSERT_EQ(form.state, State::Complete);
  EXPECT_EQ(form.params.find("email")->second, "a@b.c");
  EXPECT_EQ(form.params.find("name")->second, "A B");
  EXPECT_EQ(form.params.find("provider")->second, "google");
  const auto q = read_request(cases[0].wire, 3);
  EXPECT_EQ(q.params.find("item")->second, "eq.café noir");
  EXPECT_EQ(q.params.find("select")->second, "id,amount");
}

TEST(HttpRequestReader, RefusesWhatIsOutOfBounds) {
  RequestLimits small;
  small.max_head_bytes = 1024;
  small.max_fields = 10;
  small.max_body_bytes = 1000;
  std::string many_fields = "GET / HTTP/1.1\r\nHost: h\r\n";
  for (int i = 0; i < 11; ++i) many_fields += "X-F" + std::to_string(i) + ": v\r\n";
  struct Case {
    std::string name, wire;
    int status;
  };
  const std::vector<Case> cases = {
      {"head too large",
       "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      {"too many fields", many_fields + "\r\n", 431},
      {"declared body too large", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1001\r\n\r\n",
       413},
      // The size of a chunked body is known only as it comes: it is counted as it comes.
      {"chunked body too large",
       "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(std::string(1500, 'x'), 100),
       413},
      {"one huge chunk",
       "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nfffffffff\r\nabc", 413},
      {"unknown method", "TRACE / HTTP/1.1\r\nHost: h\r\n\r\n", 501},
      {"no host in 1.1", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"absolute target", "GET http://evil/ HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"nul in path", "GET /a%00b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"garbage", "\x01\x02\x03 / HTTP/1.1\r\n\r\n", 400},
      {"bad chunk size", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       400},
      {"both length and chunked",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\nabc\r\n0\r\n\r\n",
       400},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{64}, c.wire.size()}) {
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
      const auto out = read_request(c.wire, piece, small);
      EXPECT_EQ(out.state, State::Refused);
      EXPECT_EQ(out.status, c.status);
    }
}

TEST(HttpRequestReader, ExpectContinueAndCutShortBodies) {
  RequestReader reader({});
  boost::beast::flat_buffer buffer;
  const std::string head =
      "PUT /storage/v1/object/b/u/f HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
      "Content-Length: 5\r\n\r\n";
  auto room = buffer.prepare(head.size());
  std::memcpy(room.data(), head.data(), head.size());
  buffer.commit(head.size());
  ASSERT_EQ(reader.feed(buffer), State::HeadReady);
  EXPECT_TRUE(reader.expects_continue());
  EXPECT_EQ(reader.declared_length(), 5u);
  EXPECT_EQ(reader.feed(buffer), State::NeedMore);
  // The client goes away two bytes into the body: nothing half-read reaches a route.
  room = buffer.prepare(2);
  std::memcpy(room.data(), "he", 2);
  buffer.commit(2);
  EXPECT_EQ(reader.feed(buffer), State::NeedMore);
  EXPECT_EQ(reader.end_of_input(), State::Refused);
}

TEST(HttpAnswer, ServesOneRangeAtMost) {
  const std::string body = "0123456789";
  struct Case {
    std::string method, range;
    int status;
    std::string body, content_range;
  };
  std::string many = "bytes=0-";
  for (int i = 0; i < 499; ++i) many += ",0-";
  const std::vector<Case> cases = {
      {"GET", "", 200, body, ""},
      {"GET", "bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"GET", "bytes=7-", 206, "789", "bytes 7-9/10"},
      {"GET", "bytes=-3", 206, "789", "bytes 7-9/10"},
      {"GET", "bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"GET", "bytes=10-", 416, "", "bytes */10"},
      {"GET", "bytes=-0", 416, "", "bytes */10"},
      // Overlapping or several ranges would multiply the answer: the body is sent once.
      {"GET", many, 200, body, ""},
      {"GET", "bytes=0-1,4-5", 200, body, ""},
      {"GET", "bytes=4-2", 200, body, ""},
      {"GET", "items=0-3", 200, body, ""},
      {"GET", "bytes=99999999999999999999-", 200, body, ""},
      {"POST", "bytes=2-4", 200, body, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.range.substr(0, 40));
    httplib::Request req;
    req.method = c.method;
    if (!c.range.empty()) req.headers.emplace("Range", c.range);
    httplib::Response res;
    res.status = 200;
    res.body = body;
    const auto answer = pennix::http::shape_answer(req, res);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.content_length, c.body.size());
    EXPECT_EQ(res.get_header_value("Content-Range"), c.content_range);
  }
  // HEAD tells the length without the body; 204 and 304 carry neither.
  httplib::Request head;
  head.method = "HEAD";
  httplib::Response res;
  res.status = 200;
  res.body = body;
  auto answer = pennix::http::shape_answer(head, res);
  EXPECT_EQ(answer.content_length, 10u);
  EXPECT_TRUE(answer.body.empty());
  for (int status : {204, 304}) {
    httplib::Response r;
    r.status = status;
    r.body = "x";
    answer = pennix::http::shape_answer(head, r);
    EXPECT_FALSE(answer.has_body);
  }
}

TEST(HttpClientAddress, ForwardedForCountsOnlyFromTrustedProxies) {
  pennix::http::TrustedProxies none;
  pennix::http::TrustedProxies proxies;
  ASSERT_TRUE(proxies.add("10.0.0.0/8"));
  ASSERT_TRUE(proxies.add("fd00::/8"));
  ASSERT_TRUE(proxies.add("192.0.2.7"));
  for (const char* bad : {"10.0.0.0/33", "fd00::/129", "example.org", "10.0.0.0/", "1.2.3.4/x"})
    EXPECT_FALSE(pennix::http::TrustedProxies().add(bad)) << bad;
  struct Case {
    const pennix::http::TrustedProxies* trusted;
    std::string peer;
    std::vector<std::string> forwarded;
    std::string client;
  };
  const std::vector<Case> cases = {
      // Off by default: whatever a client writes is ignored.
      {&none, "203.0.113.9", {"198.51.100.1"}, "203.0.113.9"},
      // Not from a trusted proxy: ignored.
      {&proxies, "203.0.113.9", {"198.51.100.1"}, "203.0.113.9"},
      {&proxies, "10.1.2.3", {"198.51.100.1"}, "198.51.100.1"},
      // A client's own forged entry stands left of what the proxies appended.
      {&proxies, "10.1.2.3", {"1.1.1.1, 198.51.100.1"}, "198.51.100.1"},
      {&proxies, "10.1.2.3", {"1.1.1.1", "198.51.100.1, 10.9.9.9"}, "198.51.100.1"},
      {&proxies, "fd00::5", {"2001:db8::1"}, "2001:db8::1"},
      {&proxies, "10.1.2.3", {"[2001:db8::2]"}, "2001:db8::2"},
      {&proxies, "192.0.2.7", {"198.51.100.4"}, "198.51.100.4"},
      {&proxies, "192.0.2.8", {"198.51.100.4"}, "192.0.2.8"},
      // Nothing but proxies, or a hop that is not an address: the peer stands.
      {&proxies, "10.1.2.3", {"10.4.4.4"}, "10.1.2.3"},
      {&proxies, "10.1.2.3", {"unknown"}, "10.1.2.3"},
      {&proxies, "10.1.2.3", {}, "10.1.2.3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.trusted->client_address(c.peer, c.forwarded), c.client) << c.peer;
}

TEST(HttpClientLimit, CountsPerClientAndForgetsWithinItsBound) {
  using Clock = pennix::http::ClientLimit::Clock;
  pennix::http::ClientLimit limit(3, std::chrono::seconds(60), 4);
  const auto t0 = Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.take("a", t0));
  EXPECT_FALSE(limit.take("a", t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(limit.take("b", t0));  // another client has its own budget
  EXPECT_TRUE(limit.take("a", t0 + std::chrono::seconds(60)));
  // Many clients: the table stays within its bound, and live budgets are not reset by them
  // more than the bound forces.
  for (int i = 0; i < 100; ++i) {
    std::string client = "c";
    client += std::to_string(i);
    limit.take(client, t0 + std::chrono::seconds(61));
  }
  EXPECT_TRUE(limit.take("fresh", t0 + std::chrono::seconds(200)));
}

TEST(JsonDepth, BoundsNestingOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t max;
    bool within;
  };
  const std::vector<Case> cases = {
      {R"({"a":[1,{"b":2}]})", 3, true},
      {R"({"a":[1,{"b":[2]}]})", 3, false},
      {R"({"s":"[[[[[[[[[[[[[["})", 1, true},
      {R"({"s":"\"[[[[[[[[["})", 1, true},
      {R"({"a":"\\",  "b":[[1]]})", 2, false},  // an escaped backslash ends before the quote
      {"[[1],[2],[3]]", 2, true},                  // siblings do not add up
      {std::string(65, '['), 64, false},
      {std::string(64, '[') + std::string(64, ']'), 64, true},
      {std::string(300000, '['), 64, false},
      {"]]]]]][", 1, true},
      {"", 1, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pennix::util::json_depth_within(c.text, c.max), c.within) << c.text.substr(0, 30);
}
