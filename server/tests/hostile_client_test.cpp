// Hostile clients against a real backend, as a table of routes and attacks: deeply nested JSON,
// bodies past the limit however they are sent, overlapping ranges, slow and flooded headers,
// cross-site writes and foreign host names. After each, the backend must still answer its
// health check and its memory must stay within bounds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "auth/jwt.h"
#include "backend_process.h"
#include "util/encoding.h"

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kJwtSecret;
using pennix::testing::kPublishableKey;
using Clock = std::chrono::steady_clock;

namespace {

// One backend serves the whole HostileClient suite, so what one test leaves behind, such as spent
// rate limits, is there for the next. The helpers below dereference it and need SetUpTestSuite to
// have run.
std::unique_ptr<BackendProcess> g_backend;
std::string g_access;  // a signed-in user's token

// Opens a plain TCP connection so that tests can send requests an HTTP client would not produce.
// The caller owns the descriptor and closes it; -1 means the connection failed.
int connect_backend() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(g_backend->port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Repeats until everything is handed over, since send() may take only part. MSG_NOSIGNAL turns a
// closed connection into a false result instead of a SIGPIPE that would kill the test program.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes or `timeout` passes.
std::string read_answer(int fd, std::chrono::milliseconds timeout) {
  std::string out;
  // One deadline covers the whole answer, so a peer that sends a byte now and then cannot stretch
  // the wait.
  const auto until = Clock::now() + timeout;
  char buf[65536];
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // The wait is kept at 1 ms or more because a negative timeout would make poll() wait without
    // end.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(left, 1))) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative value an error; either way, what has arrived so far
    // is returned.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // One answer with a Content-Length is enough.
    const auto head_end = out.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const auto cl = out.find("Content-Length: ");
      // The position check keeps the same text inside a body from being taken for the header.
      if (cl != std::string::npos && cl < head_end) {
        // The header name, colon and space are 16 characters, and stoul stops at the carriage
        // return after the digits.
        const std::size_t length = std::stoul(out.substr(cl + 16));
        // The blank line takes 4 bytes: with the head ending at 100 and a length of 20, the answer
        // is whole at 124 bytes.
        if (out.size() >= head_end + 4 + length) break;
      }
    }
  }
  return out;
}

int status_of(const std::string& answer) {
  // In "HTTP/1.1 413" the status starts at offset 9, so 12 characters are the least that can be
  // read. Anything shorter or different gives 0, which no test mistakes for a real status.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// One request on its own connection; the status, or 0 when nothing came back.
std::string exchange(const std::string& wire,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const int fd = connect_backend();
  if (fd < 0) return {};
  // The result is ignored because the backend may refuse and close before it has taken the whole
  // request, and its answer is still worth reading.
  send_all(fd, wire);
  std::string out = read_answer(fd, timeout);
  ::close(fd);
  return out;
}

// Fields are passed without line ends. The Host names the backend's real port, because other names
// are refused, and "Connection: close" lets read_answer finish on an answer that has no
// Content-Length.
std::string request(const std::string& method, const std::string& target,
                    const std::vector<std::string>& fields, const std::string& body) {
  std::string wire = method + " " + target +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(g_backend->port()) +
                     "\r\nConnection: close\r\n";
  for (const auto& f : fields) wire += f + "\r\n";
  return wire + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The time limit bounds the reading, so an answer that is too late leaves an empty string, status
// 0 and a false result.
bool healthy(std::chrono::milliseconds within = std::chrono::milliseconds(1000)) {
  const auto answer = exchange(request("GET", "/_health", {}, ""), within);
  return status_of(answer) == 200;
}

// Reads one line of the backend's /proc status file, in KiB. VmRSS is the memory resident now and
// VmHWM the highest it has been; -1 means that the field or the process was not found.
long rss_kib(const char* field = "VmRSS:") {
  std::ifstream in("/proc/" + std::to_string(g_backend->pid()) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

// Signs in as a user would: asks for a one-time link, finds it in the backend's own mailbox with
// the owner's cookie, and exchanges its token for an access token.
std::string sign_in(const std::string& email) {
  auto c = g_backend->client();
  const httplib::Headers h = {{"apikey", kPublishableKey}};
  auto r = c.Post("/auth/v1/otp", h, json{{"email", email}}.dump(), "application/json");
  EXPECT_EQ(r->status, 200) << r->body;
  auto m = c.Get("/_mail/messages.json", {{"Cookie", g_backend->owner_cookie()}});
  std::string token;
  for (auto& msg : json::parse(m->body)) {
    if (msg["to"] != email) continue;
    const std::string link = msg["link"];
    // The 6 skips "token=". When no "&" or "#" follows, the count becomes huge and substr() stops
    // at the end of the link.
    const auto at = link.find("token=") + 6;
    token = link.substr(at, link.find_first_of("&#", at) - at);
    break;
  }
  auto v = c.Post("/auth/v1/verify", h, json{{"token_hash", token}, {"type", "magiclink"}}.dump(),
                  "application/json");
  EXPECT_EQ(v->status, 200) << v->body;
  return json::parse(v->body).value("access_token", "");
}

class HostileClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_backend = std::make_unique<BackendProcess>();
    g_access = sign_in("hostile-suite@example.com");
    // Measured after the sign-in, so the memory taken by starting up and by the first requests is
    // part of the baseline.
    baseline_kib_ = rss_kib();
  }
  static void TearDownTestSuite() { g_backend.reset(); }
  // Runs after each test of the fixture, so a test that leaves the backend stuck or swollen is the
  // one that fails. The allowance is 160 MiB over the baseline.
  void TearDown() override {
    EXPECT_TRUE(healthy()) << "the health check stopped answering";
    // Bodies up to the limit may be kept by the allocator for reuse; nothing grows past that.
    EXPECT_LT(rss_kib(), baseline_kib_ + 160 * 1024) << "memory did not come back";
  }
  static long baseline_kib_;
};
long HostileClient::baseline_kib_ = 0;

std::string apikey() {
  return "apikey: " + kPublishableKey;
}
// Built on each call because g_access is filled in only when the suite is set up.
std::string bearer() {
  return "Authorization: Bearer " + g_access;
}

}  // namespace

TEST_F(HostileClient, DeeplyNestedJsonIsRefusedOnEveryJsonRoute) {
  struct Route {
    std::string method, target;
    std::vector<std::string> fields;
  };
  const std::string json_type = "Content-Type: application/json";
  // The expenses route is listed with and without a bearer token and must give the same 400 both
  // times, so the depth is refused whether or not the caller is signed in.
  const std::vector<Route> routes = {
      {"POST", "/auth/v1/token?grant_type=refresh_token", {apikey(), json_type}},
      {"POST", "/auth/v1/token?grant_type=pkce", {apikey(), json_type}},
      {"POST", "/auth/v1/otp", {apikey(), json_type}},
      {"POST", "/auth/v1/verify", {apikey(), json_type}},
      {"PUT", "/auth/v1/user", {apikey(), json_type, bearer()}},
      {"POST", "/rest/v1/expenses", {apikey(), json_type}},
      {"POST", "/rest/v1/expenses", {apikey(), json_type, bearer()}},
      {"PATCH", "/rest/v1/expenses?id=eq.1", {apikey(), json_type, bearer()}},
      {"POST",
       "/rest/v1/categories?on_conflict=id",
       {apikey(), json_type, bearer(), "Prefer: resolution=merge-duplicates"}},
      {"POST", "/api/support", {json_type}},
      {"POST", "/functions/v1/ai-process", {apikey(), json_type, bearer()}},
  };
  // The smaller depth makes a body of 1000 or 5000 bytes, and the larger one 300 kB or 1.5 MB, so
  // both stay far below the size limit and only the nesting can be refused.
  for (const std::size_t depth : {std::size_t{1000}, std::size_t{300000}}) {
    for (const char* shape : {"[", "{\"a\":"}) {
      std::string body;
      // Nothing is ever closed, so the body is also plain invalid JSON. That is why the word
      // "nested" is looked for below: a 400 alone could be an ordinary syntax error.
      for (std::size_t i = 0; i < depth; ++i) body += shape;
      for (const auto& r : routes) {
        SCOPED_TRACE(r.method + " " + r.target + " depth " + std::to_string(depth) + " " + shape);
        const auto answer = exchange(request(r.method, r.target, r.fields, body));
        EXPECT_EQ(status_of(answer), 400) << answer.substr(0, 300);
        EXPECT_NE(answer.find("nested"), std::string::npos) << answer.substr(0, 300);
      }
    }
    // Fatal, because further requests would tell nothing once the backend has stopped answering.
    ASSERT_TRUE(healthy());
  }
  // A form field of ai-process holding the same.
  const std::string boundary = "b0undary";
  // The outer form is well formed and only the value of its wallets field nests, so the check has
  // to reach the fields after the form is split.
  std::string form = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"a.webm\"\r\n"
                     "Content-Type: audio/webm\r\n\r\nxx\r\n--" +
                     boundary + "\r\nContent-Disposition: form-data; name=\"wallets\"\r\n\r\n" +
                     std::string(300000, '[') + "\r\n--" + boundary + "--\r\n";
  const auto answer = exchange(request(
      "POST", "/functions/v1/ai-process",
      {apikey(), bearer(), "Content-Type: multipart/form-data; boundary=" + boundary}, form));
  EXPECT_EQ(status_of(answer), 400) << answer.substr(0, 300);
  // A forged token whose claims nest as deep.
  const std::string claims = pennix::util::base64url_encode(std::string(40000, '['));
  // 40000 brackets become 53334 base64url characters, a long header but one that is still
  // accepted: the expected answers are refusals of the token, not the 431 of an oversized field.
  const std::string forged = pennix::util::base64url_encode(R"({"alg":"HS256"})") + "." + claims +
                             "." + pennix::util::base64url_encode("sig");
  // The two routes refuse a bad token differently, with 401 from REST and 403 from the user route.
  for (const auto& [target, status] : std::vector<std::pair<std::string, int>>{
           {"/rest/v1/expenses", 401}, {"/auth/v1/user", 403}}) {
    const auto a =
        exchange(request("GET", target, {apikey(), "Authorization: Bearer " + forged}, ""));
    EXPECT_EQ(status_of(a), status) << target << " " << a.substr(0, 200);
  }
  const auto s = exchange(request("GET", "/storage/v1/object/audio/x/y",
                                  {apikey(), "Authorization: Bearer " + forged}, ""));
  EXPECT_EQ(status_of(s), 401);
}

TEST_F(HostileClient, BodiesPastTheLimitAreRefusedAsTheyCome) {
  // The peak is used because it never falls: a body that was held for a moment and then freed
  // still shows.
  const long before = rss_kib("VmHWM:");
  for (const std::string target : {"/api/support", "/rest/v1/expenses"}) {
    SCOPED_TRACE(target);
    // Declared too large: refused before a byte of the body is read.
    auto answer =
        exchange("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + apikey() +
                 "\r\nContent-Type: application/json\r\nContent-Length: 41943040\r\n\r\n");
    // The declared 41943040 bytes are 40 MiB and none of them is sent. A backend that waited for
    // them would leave the answer empty and the status 0.
    EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);

    // Chunked, 40 MiB in 64 KiB chunks: the answer comes once the limit is passed, and the rest is
    // never taken in.
    const int fd = connect_backend();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + apikey() +
                                 "\r\nContent-Type: application/json\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n"));
    // The chunk size is hexadecimal: 10000 is 65536. Spaces are valid before a JSON value, so the
    // content itself gives no reason for a refusal.
    const std::string chunk = "10000\r\n" + std::string(65536, ' ') + "\r\n";
    std::size_t sent = 0;
    while (sent < 40u * 1024 * 1024) {
      // A failed send means that the backend has closed the connection, which is an expected way
      // for this loop to end.
      if (!send_all(fd, chunk)) break;
      sent += 65536;
      pollfd p{fd, POLLIN, 0};
      // A zero timeout only looks: the upload goes on until something can be read.
      if (::poll(&p, 1, 0) > 0) break;  // answered already
    }
    answer = read_answer(fd, std::chrono::seconds(10));
    ::close(fd);
    EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);
    // The loop reaches 40 MiB only if it was never interrupted, so a smaller count shows that the
    // upload was cut short.
    EXPECT_LT(sent, 40u * 1024 * 1024) << "the whole body was taken in";
  }
  // The growth allowed is 96 MiB for both routes and both ways of sending together.
  EXPECT_LT(rss_kib("VmHWM:") - before, 96 * 1024) << "a refused body was held more than once";
}

TEST_F(HostileClient, RangesNeverMultiplyAnAnswer) {
  // A public file of 1 MiB, written by the service role.
  const auto now = pennix::util::unix_now();
  // The token is signed with the backend's own secret and lasts ten minutes, since the upload
  // needs the service role.
  const std::string service = pennix::auth::jwt_sign(
      {{"role", "service_role"}, {"iat", now}, {"exp", now + 600}}, kJwtSecret);
  const std::string content(1024 * 1024, 'r');
  auto c = g_backend->client();
  auto up = c.Post("/storage/v1/object/releases/ranges/big.bin",
                   {{"apikey", kPublishableKey}, {"Authorization", "Bearer " + service}}, content,
                   "application/octet-stream");
  ASSERT_EQ(up->status, 200) << up->body;
  std::string overlapping = "Range: bytes=0-";
  // With the first one this makes 500 ranges, each the whole file; an answer that honoured them
  // all would carry 500 MiB.
  for (int i = 0; i < 499; ++i) overlapping += ",0-";
  struct Case {
    std::string range;
    int status;
    std::size_t body;
  };
  // More than one range gives the whole file once, with 200, even when the ranges do not overlap.
  // A single range is served as asked: 100-199 includes both ends and is 100 bytes, and -10 means
  // the last 10. 2000000 lies past the end at 1048576, so it gives 416 with no body.
  const std::vector<Case> cases = {
      {overlapping, 200, content.size()}, {"Range: bytes=0-99,200-299", 200, content.size()},
      {"Range: bytes=100-199", 206, 100}, {"Range: bytes=-10", 206, 10},
      {"Range: bytes=2000000-", 416, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.range.substr(0, 40));
    const auto answer = exchange(
        request("GET", "/storage/v1/object/public/releases/ranges/big.bin", {k.range}, ""));
    EXPECT_EQ(status_of(answer), k.status);
    const auto head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    // Counts the bytes that really arrived after the blank line, whatever the headers declare.
    EXPECT_EQ(answer.size() - head_end - 4, k.body);
  }
}

TEST_F(HostileClient, SlowAndFloodedHeadersFreezeNothing) {
  // 100 connections that send a header line every second and never finish.
  std::vector<int> slow;
  for (int i = 0; i < 100; ++i) {
    const int fd = connect_backend();
    ASSERT_GE(fd, 0);
    // The blank line that would end the head is left out, so the request stays unfinished however
    // many fields follow.
    send_all(fd, "GET /_health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    slow.push_back(fd);
  }
  // Each stops trickling once it is answered.
  std::vector<std::string> answers(slow.size());
  // Atomic because this thread sets it while the trickling thread reads it. The answers need no
  // lock: only the trickling thread touches them until it is joined.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int round = 0; !done; ++round) {
      for (std::size_t i = 0; i < slow.size(); ++i) {
        // Text here means that the connection is finished. The space added to each answer marks
        // even one that closed without a byte, which would otherwise be polled again each round.
        if (!answers[i].empty()) continue;
        pollfd p{slow[i], POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
          answers[i] = read_answer(slow[i], std::chrono::milliseconds(200)) + " ";
        else
          send_all(slow[i], "X-Slow-" + std::to_string(round) + ": 1\r\n");
      }
      // Each connection keeps making progress, so a limit on silence alone would not end it; the
      // head as a whole needs a deadline.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  // The health check answers within a second all along.
  const auto start = Clock::now();
  int probes = 0;
  while (Clock::now() - start < std::chrono::seconds(13)) {
    const auto t = Clock::now();
    EXPECT_TRUE(healthy(std::chrono::milliseconds(1000)));
    EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(1000));
    ++probes;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  done = true;
  // Joined before the answers are read and the descriptors closed, as the thread uses both.
  trickle.join();
  // Even if each probe took its full second plus the 250 ms pause, 11 would start within the 13
  // seconds, the last at 12.5.
  EXPECT_GT(probes, 10);
  // Past the head's deadline each slow connection was answered 408 and closed.
  int timed_out = 0;
  for (std::size_t i = 0; i < slow.size(); ++i) {
    // A connection that was dropped without an answer holds only the space and has status 0, so it
    // does not count.
    if (status_of(answers[i]) == 408) ++timed_out;
    ::close(slow[i]);
  }
  EXPECT_EQ(timed_out, 100);

  // A flood of fields, or one huge field: refused at once.
  std::string many;
  // These 200 fields are tiny, so it is their number that is refused; the next request has few
  // fields and one of 100000 bytes.
  for (int i = 0; i < 200; ++i) many += "X-F" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(status_of(exchange("GET /_health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + many + "\r\n")),
            431);
  EXPECT_EQ(status_of(exchange("GET /_health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " +
                               std::string(100000, 'a') + "\r\n\r\n")),
            431);
}

TEST_F(HostileClient, OneClientCannotTakeEveryConnection) {
  // Idle connections up to the per-client bound are kept; past it they are closed at once.
  std::vector<int> open;
  // These connections send nothing at all, so they are counted merely for being open.
  for (int i = 0; i < 256; ++i) {
    const int fd = connect_backend();
    ASSERT_GE(fd, 0);
    open.push_back(fd);
  }
  // The backend's accept loop has taken them all once this one is answered or dropped.
  const int extra = connect_backend();
  ASSERT_GE(extra, 0);
  // The result is ignored because the backend may have closed the connection already.
  send_all(extra, request("GET", "/_health", {}, ""));
  // Closed without an answer, and at once (not merely left waiting).
  pollfd p{extra, POLLIN, 0};
  // poll() also reports a closed connection as readable, so this succeeds on the close itself and
  // fails if nothing happens within two seconds.
  ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the connection past the bound was left open";
  char byte;
  // Zero is a close and -1 a reset, and both count as dropped; a 1 would mean that an answer had
  // begun.
  EXPECT_LE(::recv(extra, &byte, 1, 0), 0);
  ::close(extra);
  // The backend learns of these closes in its own time, hence the repeated health checks for up to
  // five seconds below.
  for (int fd : open) ::close(fd);
  // Freed, they count no more.
  const auto until = Clock::now() + std::chrono::seconds(5);
  bool answered = false;
  while (!answered && Clock::now() < until) answered = healthy();
  EXPECT_TRUE(answered);
}

TEST_F(HostileClient, CrossSiteWritesAndForeignHostsAreRefused) {
  const std::string support =
      json{{"name", "N"}, {"email", "n@example.com"}, {"message", "hello"}}.dump();
  // A proper expense, so a refusal comes from the type or the key and not from the content.
  const std::string expense = json{{"amount", 1}, {"currency", "USD"}, {"item", "x"}}.dump();
  struct Case {
    std::string name, method, target;
    std::vector<std::string> fields;
    std::string body;
    int status;
  };
  // The origin outweighs the content type: text/plain from another site gives 403, while the same
  // body without an origin gives 415. The key in the address is enough for a read, but a write
  // that has it only there gets 401.
  const std::vector<Case> cases = {
      {"text/plain from another site",
       "POST",
       "/api/support",
       {"Origin: https://evil.example", "Content-Type: text/plain"},
       support,
       403},
      {"json from another site",
       "POST",
       "/api/support",
       {"Origin: https://evil.example", "Content-Type: application/json"},
       support,
       403},
      {"text/plain without an origin",
       "POST",
       "/api/support",
       {"Content-Type: text/plain"},
       support,
       415},
      {"form to the token route",
       "POST",
       "/auth/v1/otp",
       {apikey(), "Content-Type: application/x-www-form-urlencoded"},
       "email=a@example.com",
       415},
      {"text/plain to REST",
       "POST",
       "/rest/v1/expenses",
       {apikey(), bearer(), "Content-Type: text/plain"},
       expense,
       415},
      {"key in the address for a write",
       "POST",
       "/rest/v1/expenses?apikey=" + kPublishableKey,
       {"Content-Type: application/json"},
       expense,
       401},
      {"text/plain to a function",
       "POST",
       "/functions/v1/ai-process",
       {apikey(), bearer(), "Content-Type: text/plain"},
       "x",
       415},
      {"foreign site deleting rows",
       "DELETE",
       "/rest/v1/expenses?id=eq.1",
       {apikey(), bearer(), "Origin: https://evil.example"},
       "",
       403},
      // The program's own origin and same-origin pages still write.
      {"the app's origin",
       "POST",
       "/api/support",
       {"Origin: app://localhost", "Content-Type: application/json; charset=utf-8"},
       support,
       201},
      {"a read with the key in the address",
       "GET",
       "/rest/v1/currencies?select=code&apikey=" + kPublishableKey,
       {bearer()},
       "",
       200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = exchange(request(c.method, c.target, c.fields, c.body));
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 300);
  }
  // A name the backend was not started for (DNS rebinding) is refused on every route but the
  // health check.
  for (const std::string& host : std::vector<std::string>{
           "evil.example", "evil.example:" + std::to_string(g_backend->port()), "127.0.0.1:1"}) {
    SCOPED_TRACE(host);
    // Written by hand because request() always sends the backend's own Host.
    const auto answer = exchange("GET /rest/v1/currencies HTTP/1.1\r\nHost: " + host + "\r\n" +
                                 apikey() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(answer), 421) << answer.substr(0, 200);
  }
  EXPECT_EQ(status_of(exchange("GET /_health HTTP/1.1\r\nHost: 10.9.8.7:80\r\n\r\n")), 200);
}

TEST_F(HostileClient, SupportMessagesAreLimitedPerClient) {
  const std::string body =
      json{{"name", "N"}, {"email", "limit@example.com"}, {"message", "m"}}.dump();
  int accepted = 0, limited = 0;
  // Of 14 messages at most 10 may pass, so at least 4 must be refused. The checks are bounds, not
  // exact counts, because a message from an earlier test lowers the number accepted, and this test
  // may also run alone.
  for (int i = 0; i < 14; ++i) {
    const auto answer =
        exchange(request("POST", "/api/support", {"Content-Type: application/json"}, body));
    const int status = status_of(answer);
    if (status == 201) ++accepted;
    if (status == 429) {
      ++limited;
      EXPECT_NE(answer.find("Retry-After:"), std::string::npos);
    }
  }
  // The cross-site case above already sent one from this client.
  EXPECT_LE(accepted, 10);
  EXPECT_GE(limited, 4);
}

// Uses no fixture, because each pass starts a backend with its own arguments and needs fresh
// limits.
TEST(HostileClientForwarded, EmailLimitsCountTheForwardedClientOnlyBehindATrustedProxy) {
  // One e-mail per client an hour; the suite's connections all come from 127.0.0.1.
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "behind a trusted proxy" : "no proxy trusted");
    // One message per client in 3600 seconds, so a client's second request is refused for the rest
    // of the test.
    std::vector<std::string> args = {"--email-limit-per-client", "1/3600"};
    if (trusted) args.insert(args.end(), {"--trusted-proxy", "127.0.0.0/8"});
    BackendProcess backend(args);
    auto c = backend.client();
    // Each call uses a different e-mail address, so a refusal comes from the limit per client and
    // not from one on the address.
    auto otp = [&](const std::string& email, const std::string& forwarded_for) {
      return c
          .Post("/auth/v1/otp", {{"apikey", kPublishableKey}, {"X-Forwarded-For", forwarded_for}},
                json{{"email", email}}.dump(), "application/json")
          ->status;
    };
    EXPECT_EQ(otp("first@example.com", "198.51.100.1"), 200);
    // Another forwarded client has its own budget only when the proxy is trusted; a client's
    // own forged entry left of the proxy's never counts.
    EXPECT_EQ(otp("second@example.com", "198.51.100.2"), trusted ? 200 : 429);
    // Behind the proxy the rightmost entry counts, and that client spent its only message in the
    // first call. Without the option the header is ignored and the loopback client has spent its
    // own, so both passes expect 429.
    EXPECT_EQ(otp("third@example.com", "203.0.113.5, 198.51.100.1"), 429);
  }
}
