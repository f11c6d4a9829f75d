// The local backend keeps others out, against real backends and PostgreSQL: the owner's pages
// answer only the owner's cookie, the account chooser only its own form, sign-in e-mails are
// limited per address and per client across backends sharing a database, a taken port or data
// folder is refused, and the database server ends with its backend.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "backend_process.h"
#include "util/encoding.h"

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kPublishableKey;
using pennix::testing::run_backend_to_exit;

namespace {

// Returns the first value of `name` that follows a ?, & or #, still percent-encoded, or an empty
// string when there is none. The name goes into the pattern as it stands, so it must hold no regex
// characters. Asking for "token" in "x?token_hash=1&token=ab#c" gives "ab": the "=" has to follow
// the name directly.
std::string query_value(const std::string& text, const std::string& name) {
  std::smatch m;
  if (std::regex_search(text, m, std::regex("[?&#]" + name + "=([^&#\"]*)"))) return m[1];
  return {};
}

// Depends on the page writing the name attribute directly before the value attribute. A page with
// the two swapped gives an empty token, which the caller has to check before using it.
std::string form_token_of(const std::string& html) {
  std::smatch m;
  if (std::regex_search(html, m, std::regex("name=\"form_token\" value=\"([^\"]+)\"")))
    return m[1];
  return {};
}

// The S256 method of PKCE: base64url over the 32 raw digest bytes. Encoding the hex text of the
// digest would give another challenge, and no code could be redeemed with the verifier.
std::string challenge_of(const std::string& verifier) {
  return pennix::util::base64url_encode(pennix::util::sha256_raw(verifier));
}

// Repeats the values chooser_path() asks for, since the form token is tied to the request whose
// page showed it. Only the challenge and the token vary, so a test can break either one alone.
httplib::Params chooser_form(const std::string& challenge, const std::string& token) {
  return {{"provider", "google"},           {"redirect_to", "pennix://auth/callback"},
          {"code_challenge", challenge},    {"code_challenge_method", "s256"},
          {"email", "chooser@example.com"}, {"form_token", token}};
}

// The redirect address has to be encoded because of its "://". The challenge goes in as it is:
// base64url has no character that needs escaping in a query.
std::string chooser_path(const std::string& challenge) {
  return "/auth/v1/authorize?provider=google&redirect_to=" +
         pennix::util::url_encode("pennix://auth/callback") + "&code_challenge=" + challenge +
         "&code_challenge_method=s256";
}

// Whether process `pid` has ended (gone, or a zombie nobody has collected yet).
bool process_ended(int pid) {
  // Linux only: a process has a folder in /proc while it runs and, as a zombie, until its parent
  // collects it. A file that cannot be opened therefore means the process is gone.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return true;
  std::string line;
  // The line reads like "State:\tZ (zombie)" or "State:\tS (sleeping)", so a capital Z marks a
  // zombie. Without this check a finished process that nobody collects would count as running.
  while (std::getline(status, line))
    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
  // Reached when the file opened but gave no State line, as when the process vanishes between the
  // open and the read.
  return true;
}

// The result is false when no HTTP answer came at all, so test it before reading the status
// wherever the backend may be unreachable.
httplib::Result post_otp(httplib::Client& c, const std::string& email) {
  return c.Post("/auth/v1/otp", {{"apikey", kPublishableKey}}, json{{"email", email}}.dump(),
                "application/json");
}

class SecurityOwner : public ::testing::Test {
 protected:
  // One backend serves all tests of this fixture, so its outbox, its owner secret and its printed
  // link carry over from test to test. A test that spends the link leaves it spent for the others.
  static void SetUpTestSuite() { backend_ = std::make_unique<BackendProcess>(); }
  static void TearDownTestSuite() { backend_.reset(); }
  static std::unique_ptr<BackendProcess> backend_;
};
std::unique_ptr<BackendProcess> SecurityOwner::backend_;

}  // namespace

TEST_F(SecurityOwner, OutboxAndChooserAnswerOnlyTheOwnersCookie) {
  BackendProcess& backend = *backend_;
  auto c = backend.client();
  // Puts a message in the outbox first: the message page needs an id, and the refused answers
  // below need an address that they could give away.
  ASSERT_EQ(post_otp(c, "owner-case@example.com")->status, 200);
  auto listed = c.Get("/_mail/messages.json", {{"Cookie", backend.owner_cookie()}});
  ASSERT_EQ(listed->status, 200);
  const std::string id = json::parse(listed->body).at(0).at("id");
  // The cookie reads "name=secret". The bare secret is cut out after the first "=" so that it can
  // be sent under another cookie name.
  const std::string secret =
      backend.owner_cookie().substr(backend.owner_cookie().find('=') + 1);

  const std::vector<std::string> paths = {"/_mail", "/_mail/messages.json", "/_mail/" + id,
                                          chooser_path(challenge_of("v" + std::string(50, 'x')))};
  struct Case {
    const char* name;
    std::string cookie;
    int status;
  };
  // Browsers do not keep cookies apart by port, so backends on one host see each other's. That is
  // why the port is part of the name, and why the right secret under another port's name must
  // still get 401.
  const std::vector<Case> cases = {
      {"no cookie", "", 401},
      {"wrong secret", "pennix_owner_" + std::to_string(backend.port()) + "=" + std::string(64, 'a'),
       401},
      {"secret under another port's name", "pennix_owner_1=" + secret, 401},
      {"empty value", "pennix_owner_" + std::to_string(backend.port()) + "=", 401},
      {"owner, among other cookies", "a=b; " + backend.owner_cookie() + "; c=d", 200},
  };
  for (const auto& path : paths) {
    for (const auto& k : cases) {
      SCOPED_TRACE(path + " / " + k.name);
      httplib::Headers h;
      // An empty string here means no Cookie header at all. The "empty value" case is a different
      // one: it sends the right name with nothing after the "=".
      if (!k.cookie.empty()) h.emplace("Cookie", k.cookie);
      auto r = c.Get(path, h);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, k.status);
      if (k.status == 401) {
        EXPECT_EQ(r->body.find("owner-case@example.com"), std::string::npos);
      }
    }
  }
  // The owner's message page offers the pennix: address of the same sign-in.
  auto message = c.Get("/_mail/" + id, {{"Cookie", backend.owner_cookie()}});
  EXPECT_NE(message->body.find("Open in Pennix"), std::string::npos);
  EXPECT_NE(message->body.find("pennix://auth/callback?token_hash="), std::string::npos);

  // The secret lives in the data folder, readable by its owner only.
  struct stat st{};
  // The mask drops the file type bits that st_mode also carries: a regular file with 0100600
  // compares as 0600.
  ASSERT_EQ(::stat((backend.data_dir() + "/owner_secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecurityOwner, PrintedLinkSetsAStrictCookieOnce) {
  BackendProcess& backend = *backend_;
  std::smatch m;
  const std::string out = backend.output();
  // The pattern skips the host and port on the printed line and keeps only the path and token,
  // which is what the client needs, being already bound to this backend.
  ASSERT_TRUE(std::regex_search(out, m, std::regex("owner link[^\n]*(/_owner\\?token=[0-9a-f]+)")))
      << out;
  const std::string link = m[1];
  EXPECT_EQ(out.find(backend.owner_cookie().substr(backend.owner_cookie().find('=') + 1)),
            std::string::npos)
      << "the secret itself is never printed";
  auto c = backend.client();
  auto first = c.Get(link);
  // httplib does not follow redirects unless told to, so the 303 itself and its cookies can be
  // examined here.
  ASSERT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/_mail");
  ASSERT_EQ(first->get_header_value_count("Set-Cookie"), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string cookie = first->get_header_value("Set-Cookie", i);
    SCOPED_TRACE(cookie);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    // Both cookies must start with the same name and secret; whatever follows the first ";" is
    // attributes and is left out of the comparison.
    EXPECT_EQ(cookie.substr(0, cookie.find(';')), backend.owner_cookie());
  }
  // The link is spent by its first use. The second answer must also carry no cookie, since a 403
  // that still set one would let the link be used again.
  auto again = c.Get(link);
  EXPECT_EQ(again->status, 403);
  EXPECT_FALSE(again->has_header("Set-Cookie"));
  EXPECT_EQ(c.Get("/_owner?token=" + std::string(48, '0'))->status, 403);
}

TEST_F(SecurityOwner, ChooserTakesOnlyItsOwnFormAndGivesOnlyCodes) {
  BackendProcess& backend = *backend_;
  auto c = backend.client();
  const httplib::Headers owner = {{"Cookie", backend.owner_cookie()}};
  // 43 characters is the shortest verifier PKCE allows. Two challenges are needed to show that a
  // token from one request's page fails with the other.
  const std::string challenge = challenge_of(std::string(43, 'v'));
  const std::string other = challenge_of(std::string(43, 'w'));
  auto page = c.Get(chooser_path(challenge), owner);
  ASSERT_EQ(page->status, 200);
  const std::string token = form_token_of(page->body);
  ASSERT_FALSE(token.empty());
  // Keeps any other page from showing the chooser inside a frame, where a click meant for
  // something else could submit it.
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos);

  struct Case {
    const char* name;
    httplib::Headers headers;
    httplib::Params form;
    int status;
  };
  // Adds the owner's cookie to the headers of a case, so that a refusal comes from the header
  // under test and not from a missing sign-in.
  auto with = [&](httplib::Headers extra) {
    extra.emplace("Cookie", backend.owner_cookie());
    return extra;
  };
  const std::string self = "http://127.0.0.1:" + std::to_string(backend.port());
  // Each refused case departs from a valid request in one respect. The last case sends the same
  // token and succeeds, so the refusals before it were not due to a bad token. An empty challenge
  // expects 400 although the token does not fit it either: the missing challenge is answered
  // first.
  const std::vector<Case> cases = {
      {"no cookie", {}, chooser_form(challenge, token), 401},
      {"no form token", owner, chooser_form(challenge, ""), 403},
      {"forged form token", owner, chooser_form(challenge, "1." + std::string(43, 'A')), 403},
      {"token of another request", owner, chooser_form(other, token), 403},
      {"posted from another site", with({{"Origin", "http://localhost:9"}}),
       chooser_form(challenge, token), 403},
      {"browser marks it cross-site", with({{"Sec-Fetch-Site", "cross-site"}}),
       chooser_form(challenge, token), 403},
      {"cross-site, whatever Origin claims", with({{"Sec-Fetch-Site", "same-site"}, {"Origin", self}}),
       chooser_form(challenge, token), 403},
      {"an opaque origin, no fetch metadata", with({{"Origin", "null"}}),
       chooser_form(challenge, token), 403},
      {"no PKCE challenge", owner, chooser_form("", token), 400},
      {"the owner's own form", with({{"Origin", self}, {"Sec-Fetch-Site", "same-origin"}}),
       chooser_form(challenge, token), 303},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = c.Post("/auth/v1/authorize", k.headers, k.form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    // A missing header reads as an empty string, so one variable serves both the redirect and the
    // refusals.
    const std::string location = r->get_header_value("Location");
    if (k.status == 303) {
      EXPECT_EQ(location.rfind("pennix://auth/callback?code=", 0), 0u) << location;
    } else {
      EXPECT_TRUE(location.empty()) << location;
    }
    // The redirect may carry only a code, which is worth nothing without the PKCE verifier; an
    // access token in the address would work for whoever saw it.
    EXPECT_EQ(location.find("access_token"), std::string::npos);
  }
  // Without a PKCE challenge there is no page to submit at all.
  auto bare = c.Get(
      "/auth/v1/authorize?provider=google&redirect_to=" +
          pennix::util::url_encode("pennix://auth/callback"),
      owner);
  EXPECT_EQ(bare->status, 400);
}

TEST(SecurityLimits, SignInEmailsPerAddressAndPerClientAcrossBackendsOnOneDatabase) {
  const std::vector<std::string> limits = {"--email-limit-per-address", "2/600",
                                           "--email-limit-per-client", "5/3600"};
  BackendProcess first(limits);
  std::vector<std::string> shared = limits;
  // A host that is a folder makes libpq use the Unix socket in it, and the port then only picks
  // the socket's file name. The second backend is declared after the first, so it ends first,
  // while the database it borrows is still running.
  shared.insert(shared.end(), {"--database-url", "host=" + first.data_dir() +
                                                     "/pg port=5432 user=postgres dbname=postgres"});
  BackendProcess second(shared);
  auto a = first.client();
  auto b = second.client();
  struct Step {
    httplib::Client* via;
    const char* email;
    int status;
    const char* code;
  };
  // The order matters. Two e-mails use up limit-one, and its two refusals do not count against the
  // client: 2 sent, then two, three and four make 5. The sixth is refused for the client, and so
  // is limit-two at the end, although that address has had only one e-mail.
  const std::vector<Step> steps = {
      {&a, "limit-one@example.com", 200, ""},
      {&b, "Limit-One@example.com", 200, ""},  // the same address, through the other backend
      {&a, "limit-one@example.com", 429, "over_email_send_rate_limit"},
      {&b, "limit-one@example.com", 429, "over_email_send_rate_limit"},
      {&a, "limit-two@example.com", 200, ""},
      {&b, "limit-three@example.com", 200, ""},
      {&a, "limit-four@example.com", 200, ""},  // the client's fifth e-mail
      {&b, "limit-five@example.com", 429, "over_request_rate_limit"},
      {&a, "limit-two@example.com", 429, "over_request_rate_limit"},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(++n) + " " + step.email);
    auto r = post_otp(*step.via, step.email);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, step.status) << r->body;
    if (step.status != 429) continue;
    // The hosted service's shape, which the client library turns into an AuthApiError.
    json body = json::parse(r->body);
    EXPECT_EQ(body["code"], step.code);
    EXPECT_EQ(body["error_code"], step.code);
    EXPECT_TRUE(body["msg"].is_string() && !body["msg"].get<std::string>().empty());
    EXPECT_EQ(r->get_header_value("X-Supabase-Api-Version"), "2024-01-01");
    // atoi gives 0 for a missing or non-numeric header, so this one check covers both as well as a
    // wait of zero.
    EXPECT_GT(std::atoi(r->get_header_value("Retry-After").c_str()), 0);
  }
  // Refused requests sent nothing: five e-mails in the one outbox both backends list.
  for (auto* be : {&first, &second}) {
    auto c = be->client();
    EXPECT_EQ(
        json::parse(c.Get("/_mail/messages.json", {{"Cookie", be->owner_cookie()}})->body).size(),
        5u);
  }
}

TEST(SecurityInstance, ATakenPortOrDataFolderIsRefused) {
  BackendProcess running;
  // A listener that would share its port with anyone who asks.
  int sharing = ::socket(AF_INET, SOCK_STREAM, 0);
  // With SO_REUSEPORT on both sides a second bind to the port can succeed, and the kernel then
  // divides the connections between the two listeners. A backend relying on bind alone to fail
  // could start here unnoticed.
  int yes = 1;
  ::setsockopt(sharing, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  ::setsockopt(sharing, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sharing, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sharing, 4), 0);
  // The address was bound with port 0, so the kernel chose a free one; it can only be learned by
  // asking the socket.
  socklen_t len = sizeof addr;
  ::getsockname(sharing, reinterpret_cast<sockaddr*>(&addr), &len);
  const int sharing_port = ntohs(addr.sin_port);

  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/pennix-second-backend-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string fresh = tmpl;
  struct Case {
    const char* name;
    std::string data;
    int port;
    const char* message;
  };
  // The port cases use an unused folder and the folder case uses port 0, so each refusal can have
  // only the cause it names.
  const std::vector<Case> cases = {
      {"a backend's port", fresh, running.port(), "is already in use by another process"},
      {"a port shared with SO_REUSEPORT", fresh, sharing_port,
       "is already in use by another process"},
      {"a backend's data folder", running.data_dir(), 0,
       "is in use by another pennix-backend"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto [status, err] = run_backend_to_exit({"--data", k.data, "--port", std::to_string(k.port),
                                              "--publishable-key", kPublishableKey});
    // A non-zero status would also fit a start that failed for some other reason, so the message
    // is checked too.
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find(k.message), std::string::npos) << err;
  }
  ::close(sharing);
  // The refused starts touched neither folder: no cluster was made in the fresh one, and the
  // running backend still answers from its database.
  EXPECT_FALSE(std::filesystem::exists(fresh + "/pg"));
  auto c = running.client();
  auto still = post_otp(c, "still-here@example.com");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200) << still->body;
  std::filesystem::remove_all(fresh);
}

TEST(SecurityInstance, DatabaseServerEndsWithItsBackendAndTheNextStartTakesOver) {
  auto first = std::make_unique<BackendProcess>();
  const std::string data = first->data_dir();
  auto c = first->client();
  ASSERT_EQ(post_otp(c, "survivor@example.com")->status, 200);
  // The first line of postmaster.pid is the process id of the main PostgreSQL process. If the file
  // cannot be read the variable stays 0 and the next check stops the test.
  std::ifstream pidfile(data + "/pg/data/postmaster.pid");
  int postmaster = 0;
  pidfile >> postmaster;
  ASSERT_GT(postmaster, 0);
  // Makes sure the server is running before the kill; otherwise the wait below would pass without
  // showing anything. SIGKILL cannot be caught, so the backend gets no chance to stop the server
  // itself.
  ASSERT_FALSE(process_ended(postmaster));

  ::kill(first->pid(), SIGKILL);
  // The server shuts down on its own; bounded wait for it (no timing is asserted).
  for (int i = 0; i < 600 && !process_ended(postmaster); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The wait above lasts at most 600 x 100 ms, one minute. A server that has exited but is not yet
  // collected counts as ended.
  EXPECT_TRUE(process_ended(postmaster)) << "PostgreSQL outlived its backend";

  // The next backend on the folder starts and its database holds what the first one stored:
  // the link sent before the crash still signs in.
  BackendProcess next({}, {}, data);
  auto n = next.client();
  auto mail = n.Get("/_mail/messages.json", {{"Cookie", next.owner_cookie()}});
  ASSERT_EQ(mail->status, 200);
  // The link carries the value under "token", while the verify call expects the same value as
  // "token_hash".
  const std::string token = query_value(json::parse(mail->body).at(0).at("link"), "token");
  auto verified = n.Post("/auth/v1/verify", {{"apikey", kPublishableKey}},
                         json{{"token_hash", token}, {"type", "magiclink"}}.dump(),
                         "application/json");
  ASSERT_EQ(verified->status, 200) << verified->body;
  EXPECT_EQ(json::parse(verified->body)["user"]["email"], "survivor@example.com");
}
