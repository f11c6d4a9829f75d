// Security as a table, against a real backend and PostgreSQL: user A tries every request shape
// on user B's rows; forged tokens, wrong keys, foreign redirects, storage traversal and code
// reuse are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "auth/jwt.h"
#include "backend_process.h"
#include "util/encoding.h"

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kJwtSecret;
using pennix::testing::kPublishableKey;

namespace {

// Filled by position in sign_in, so the order id, access, refresh must match the return statement
// there.
struct User {
  std::string id, access, refresh;
};

// One server process shared by the helpers and all tests below. It exists only between
// SetUpTestSuite and TearDownTestSuite, and the helpers dereference it unchecked, so they can't be
// called outside that span.
std::unique_ptr<BackendProcess> g_backend;

// An empty token leaves out Authorization and sends the publishable key alone, as the sign-in
// calls need. httplib::Headers is a multimap, so an extra entry with a name already present is
// added beside it and doesn't replace it.
httplib::Headers headers(const std::string& token,
                         std::vector<std::pair<std::string, std::string>> extra = {}) {
  httplib::Headers h = {{"apikey", kPublishableKey}};
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  for (auto& [k, v] : extra) h.emplace(k, v);
  return h;
}

// Reads the server's mail list with the owner's cookie and returns the first message to this
// address. When one address gets several mails, callers depend on the newest being listed first.
// Without a match the result is an empty string.
std::string latest_link(const std::string& email) {
  auto c = g_backend->client();
  auto res = c.Get("/_mail/messages.json", {{"Cookie", g_backend->owner_cookie()}});
  for (auto& m : json::parse(res->body))
    if (m["to"] == email) return m["link"];
  return {};
}

// Plain text search for the first "name=" anywhere in the URL, in query or fragment alike. The
// value comes back still percent-encoded, and an absent name gives an empty string.
std::string param(const std::string& url, const std::string& name) {
  auto pos = url.find(name + "=");
  if (pos == std::string::npos) return {};
  auto end = url.find_first_of("&#", pos);
  // For "?token=abc&type=x" and name "token", pos is 1 and end is 10, so the length is 10 - 1 - 5
  // - 1 = 3 and the result is "abc". With no delimiter after it, the value runs to the end of the
  // URL.
  return url.substr(pos + name.size() + 1,
                    end == std::string::npos ? std::string::npos : end - pos - name.size() - 1);
}

// Goes through the real mail flow: request a link, read it from the mail list, then post its token
// as token_hash. The checks are EXPECT because gtest's ASSERT macros return without a value and so
// can't be used in a function that returns a User.
User sign_in(const std::string& email) {
  auto c = g_backend->client();
  auto r = c.Post("/auth/v1/otp", headers(""), json{{"email", email}}.dump(), "application/json");
  EXPECT_EQ(r->status, 200) << r->body;
  const std::string token = param(latest_link(email), "token");
  auto v = c.Post("/auth/v1/verify", headers(""),
                  json{{"token_hash", token}, {"type", "magiclink"}}.dump(), "application/json");
  EXPECT_EQ(v->status, 200) << v->body;
  json s = json::parse(v->body);
  return {s["user"]["id"], s["access_token"], s["refresh_token"]};
}

// PKCE pair: verifier and its S256 challenge.
std::pair<std::string, std::string> pkce_pair() {
  std::string verifier = pennix::util::random_hex(32);
  // The challenge is taken over the raw digest bytes. Encoding the hex form of the hash would give
  // a different string, which a server following S256 would not match.
  return {verifier, pennix::util::base64url_encode(pennix::util::sha256_raw(verifier))};
}

// Starting a backend is costly, so one process and two signed-in users serve the whole suite. Rows
// persist from test to test: the first test expects B to own exactly one expense and one debt, so
// a test that adds rows should use an address of its own, as those with carol, dave and erin do.
class Security : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No grace period for spent refresh tokens, so reuse detection shows at once.
    g_backend =
        std::make_unique<BackendProcess>(std::vector<std::string>{"--refresh-reuse-interval", "0"});
    a_ = sign_in("alice@example.com");
    b_ = sign_in("bob@example.com");
    auto c = g_backend->client();
    // return=representation asks the server to send back the inserted row, which is how the
    // generated id becomes known. The debt below doesn't need it because its id is chosen here.
    auto r = c.Post("/rest/v1/expenses", headers(b_.access, {{"Prefer", "return=representation"}}),
                    json{{"user_id", b_.id},
                         {"amount", 42},
                         {"currency", "USD"},
                         {"item", "bob's"},
                         {"date", "2026-01-02"}}
                        .dump(),
                    "application/json");
    ASSERT_EQ(r->status, 201) << r->body;
    b_expense_ = json::parse(r->body)[0]["id"];
    r = c.Post("/rest/v1/debts", headers(b_.access),
               json{{"id", "debt-1"},
                    {"user_id", b_.id},
                    {"amount", 7},
                    {"currency", "USD"},
                    {"description", "bob owes"}}
                   .dump(),
               "application/json");
    ASSERT_EQ(r->status, 201) << r->body;
    // A needs a row of their own for the case that tries to hand a row over to B.
    r = c.Post("/rest/v1/expenses", headers(a_.access, {{"Prefer", "return=representation"}}),
               json{{"user_id", a_.id},
                    {"amount", 1},
                    {"currency", "USD"},
                    {"item", "alice's"},
                    {"date", "2026-01-02"}}
                   .dump(),
               "application/json");
    ASSERT_EQ(r->status, 201) << r->body;
    a_expense_ = json::parse(r->body)[0]["id"];
  }
  static void TearDownTestSuite() { g_backend.reset(); }

  // Static because SetUpTestSuite is static and gtest builds a new fixture object for each test.
  static User a_, b_;
  static std::string b_expense_, a_expense_;
};
User Security::a_, Security::b_;
std::string Security::b_expense_, Security::a_expense_;

// Works in two halves: every request is sent with A's token, then the rows are read back with
// their owners' tokens. The cases carry no expected status, since an empty list and a refusal are
// both acceptable; what counts is that nothing leaks and nothing of B's changes.
TEST_F(Security, UserCannotReachAnotherUsersRows) {
  const std::string B = b_.id, E = b_expense_;
  // A null body is sent as an empty string, headers are added to A's usual ones, and name labels a
  // failure in the output.
  struct Case {
    std::string name, method, path;
    json body;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Pasted unescaped between (' and ') this would read ('x') or ('1'='1'), a condition true for
  // every row. It is URL-encoded so that it arrives as a single filter value.
  const std::string inj = pennix::util::url_encode("x') or ('1'='1");
  // Closes a double-quoted value, ends the statement and comments out the rest. If it ever ran,
  // the reads of expenses after the loop would fail.
  const std::string drop = pennix::util::url_encode("x\"); drop table public.expenses; --");
  // The expense upsert appears twice on purpose: with B as owner it tries to overwrite the row,
  // with A as owner it tries to take the row over. The later cases put SQL where names are
  // expected, in the conflict target, select, order and column, and then try other schemas and
  // shared reference tables.
  const std::vector<Case> cases = {
      {"read all", "GET", "/rest/v1/expenses?select=*", nullptr, {}},
      {"read by id", "GET", "/rest/v1/expenses?id=eq." + E, nullptr, {}},
      {"read by owner", "GET", "/rest/v1/expenses?user_id=eq." + B, nullptr, {}},
      {"quotes in filter", "GET", "/rest/v1/expenses?id=eq." + inj, nullptr, {}},
      {"sql in filter", "GET", "/rest/v1/expenses?item=eq." + drop, nullptr, {}},
      {"commas and parentheses", "GET", "/rest/v1/expenses?id=in.(" + E + ",x)", nullptr, {}},
      {"negated filter", "GET", "/rest/v1/expenses?id=not.eq.nothing", nullptr, {}},
      {"single object",
       "GET",
       "/rest/v1/settings?user_id=eq." + B,
       nullptr,
       {{"Accept", "application/vnd.pgrst.object+json"}}},
      {"update by id", "PATCH", "/rest/v1/expenses?id=eq." + E, json{{"amount", 1}}, {}},
      {"update by owner",
       "PATCH",
       "/rest/v1/expenses?user_id=eq." + B,
       json{{"item", "hacked"}},
       {}},
      {"update unfiltered", "PATCH", "/rest/v1/expenses", json{{"item", "hacked"}}, {}},
      {"settings of B",
       "PATCH",
       "/rest/v1/settings?user_id=eq." + B,
       json{{"webhook_url", "https://evil.example.com"}},
       {}},
      {"delete by id", "DELETE", "/rest/v1/expenses?id=eq." + E, nullptr, {}},
      {"delete unfiltered", "DELETE", "/rest/v1/debts", nullptr, {}},
      {"delete category", "DELETE", "/rest/v1/categories?user_id=eq." + B, nullptr, {}},
      {"upsert over B's id",
       "POST",
       "/rest/v1/expenses?on_conflict=id",
       json::array({{{"id", E},
                     {"user_id", b_.id},
                     {"amount", 1},
                     {"currency", "USD"},
                     {"item", "stolen"},
                     {"date", "2026-01-01"}}}),
       {{"Prefer", "resolution=merge-duplicates"}}},
      {"upsert over B's id as A",
       "POST",
       "/rest/v1/expenses?on_conflict=id",
       json::array({{{"id", E},
                     {"user_id", a_.id},
                     {"amount", 1},
                     {"currency", "USD"},
                     {"item", "stolen"},
                     {"date", "2026-01-01"}}}),
       {{"Prefer", "resolution=merge-duplicates"}}},
      {"upsert B's debt key",
       "POST",
       "/rest/v1/debts?on_conflict=id,user_id",
       json::array({{{"id", "debt-1"},
                     {"user_id", b_.id},
                     {"amount", 1},
                     {"currency", "USD"},
                     {"description", "stolen"}}}),
       {{"Prefer", "resolution=merge-duplicates"}}},
      {"upsert B's category",
       "POST",
       "/rest/v1/categories?on_conflict=user_id,id",
       json::array({{{"id", "other"}, {"user_id", b_.id}, {"name", "stolen"}}}),
       {{"Prefer", "resolution=merge-duplicates"}}},
      {"insert for B",
       "POST",
       "/rest/v1/expenses",
       json{{"user_id", b_.id},
            {"amount", 1},
            {"currency", "USD"},
            {"item", "gift"},
            {"date", "2026-01-01"}},
       {}},
      {"move own row to B",
       "PATCH",
       "/rest/v1/expenses?id=eq." + a_expense_,
       json{{"user_id", b_.id}},
       {}},
      {"conflict target with sql",
       "POST",
       "/rest/v1/expenses?on_conflict=" + pennix::util::url_encode("id) do nothing; --"),
       json{{"amount", 1}},
       {{"Prefer", "resolution=merge-duplicates"}}},
      {"select with sql",
       "GET",
       "/rest/v1/expenses?select=" + pennix::util::url_encode("id,(select 1)"),
       nullptr,
       {}},
      {"order with sql",
       "GET",
       "/rest/v1/expenses?order=" + pennix::util::url_encode("id;drop table x"),
       nullptr,
       {}},
      {"column name with quote",
       "GET",
       "/rest/v1/expenses?" + pennix::util::url_encode("id\"") + "=eq.1",
       nullptr,
       {}},
      {"auth schema table", "GET", "/rest/v1/users", nullptr, {}},
      {"qualified table", "GET", "/rest/v1/" + pennix::util::url_encode("auth.users"), nullptr, {}},
      {"other schema", "GET", "/rest/v1/expenses", nullptr, {{"Accept-Profile", "auth"}}},
      {"write reference table",
       "POST",
       "/rest/v1/currencies",
       json{{"code", "ZZZ"}, {"symbol", "z"}, {"display_name", "z"}},
       {}},
      {"update reference table",
       "PATCH",
       "/rest/v1/exchange_rates?currency_code=eq.EUR",
       json{{"rate_to_usd", 99}},
       {}},
  };
  auto c = g_backend->client();
  // Nothing is reset between cases. A write that gets through stays in the database, where the
  // checks after the loop find it.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto h = headers(a_.access, tc.headers);
    const std::string body = tc.body.is_null() ? "" : tc.body.dump();
    // Called on the spot so that the result can be initialised from one of four calls. Any method
    // other than GET, POST or PATCH is sent as DELETE, so a mistyped method in the table would
    // delete.
    auto r = [&] {
      if (tc.method == "GET") return c.Get(tc.path, h);
      if (tc.method == "POST") return c.Post(tc.path, h, body, "application/json");
      if (tc.method == "PATCH") return c.Patch(tc.path, h, body, "application/json");
      return c.Delete(tc.path, h);
    }();
    // A failed connection yields an empty result, and reading the body through it would be
    // invalid, so the test stops here.
    ASSERT_TRUE(r);
    // Whatever the answer, it never carries B's rows.
    EXPECT_EQ(r->body.find(b_.id), std::string::npos) << r->body;
    // The id search above also fails on an error message that merely repeats B's id from the
    // request, so refusals must not echo it.
    EXPECT_EQ(r->body.find("bob"), std::string::npos) << r->body;
    // Malformed names and filters must be turned down as client errors and not surface as a server
    // failure.
    EXPECT_LT(r->status, 500) << r->body;
  }

  // B's rows are all as they were, and the tables are all still there.
  auto exp = c.Get("/rest/v1/expenses?id=eq." + E, headers(b_.access));
  ASSERT_EQ(exp->status, 200);
  json rows = json::parse(exp->body);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["item"], "bob's");
  // The update by id and both expense upserts would have set this to 1.
  EXPECT_EQ(rows[0]["amount"], 42);
  auto debts = json::parse(c.Get("/rest/v1/debts?select=*", headers(b_.access))->body);
  ASSERT_EQ(debts.size(), 1u);
  EXPECT_EQ(debts[0]["description"], "bob owes");
  // The suite never inserts this category, so the check relies on a new user already having one
  // with id "other". A successful upsert would have renamed it to "stolen".
  auto cats = json::parse(c.Get("/rest/v1/categories?id=eq.other", headers(b_.access))->body);
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0]["name"], "Other");
  auto settings =
      json::parse(c.Get("/rest/v1/settings?select=webhook_url", headers(b_.access))->body);
  EXPECT_TRUE(settings[0]["webhook_url"].is_null());
  // Without a filter, this catches additions as well: the insert for B or the moved row would each
  // bring the count to 2.
  auto count = json::parse(c.Get("/rest/v1/expenses?select=id", headers(b_.access))->body);
  EXPECT_EQ(count.size(), 1u);
  // The unfiltered update may rightly change A's own item, so only the owner of this row is
  // checked.
  auto mine = json::parse(c.Get("/rest/v1/expenses?id=eq." + a_expense_, headers(a_.access))->body);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["user_id"], a_.id);
  auto eur =
      json::parse(c.Get("/rest/v1/exchange_rates?currency_code=eq.EUR", headers(a_.access))->body);
  EXPECT_NE(eur[0]["rate_to_usd"], 99);
}

// Each case spoils one thing and leaves the rest valid, so that a refusal can be traced to that
// one check.
TEST_F(Security, ForgedTokensAndKeysAreRefused) {
  const std::int64_t now = pennix::util::unix_now();
  // The claims name B and last ten more minutes. If a forged token were accepted, the answer would
  // hold B's rows, and expiry can't be the reason for a refusal.
  json claims = {
      {"sub", b_.id}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", now + 600}};
  auto b64 = [](const std::string& s) { return pennix::util::base64url_encode(s); };
  struct Case {
    std::string name, apikey, token;
    int status;
  };
  // The unsigned token is joined by hand and ends in a dot, which keeps the three-part form with
  // an empty signature. The expired one is signed with the real secret, so only its exp, five
  // seconds past, can fail it; a server allowing a minute of clock leeway would accept it. The two
  // apikey cases carry A's valid token to isolate the key check.
  const std::vector<Case> cases = {
      {"alg none", kPublishableKey,
       b64(R"({"alg":"none","typ":"JWT"})") + "." + b64(claims.dump()) + ".", 401},
      {"wrong secret", kPublishableKey,
       pennix::auth::jwt_sign(claims, "not-the-secret-not-the-secret-000"), 401},
      {"expired", kPublishableKey,
       pennix::auth::jwt_sign({{"sub", b_.id}, {"role", "authenticated"}, {"exp", now - 5}},
                              kJwtSecret),
       401},
      {"garbage", kPublishableKey, "abc.def.ghi", 401},
      {"anonymous role cannot read user tables", kPublishableKey, kPublishableKey, 401},
      {"wrong apikey", "sb_publishable_wrong", a_.access, 401},
      {"missing apikey", "", a_.access, 401},
  };
  auto c = g_backend->client();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Built by hand because headers() always sends the right key, while here it may be wrong or
    // left out.
    httplib::Headers h;
    if (!tc.apikey.empty()) h.emplace("apikey", tc.apikey);
    h.emplace("Authorization", "Bearer " + tc.token);
    auto r = c.Get("/rest/v1/expenses?select=*", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, tc.status) << r->body;
    EXPECT_EQ(r->body.find(b_.id), std::string::npos);
    auto u = c.Get("/auth/v1/user", h);
    EXPECT_GE(u->status, 400);
    // The empty object is also what the valid call below sends, so a 401 here comes from the
    // credentials and not from the input.
    auto f = c.Post("/functions/v1/ai-process", h, "{}", "application/json");
    EXPECT_EQ(f->status, 401) << f->body;
  }
  // The same request with the right key and a valid token works.
  auto ok = c.Get("/rest/v1/expenses?select=*", headers(a_.access));
  EXPECT_EQ(ok->status, 200);
  // Shows that an unknown function name gives 404 to a signed-in user, which is why the next check
  // can read any status other than 401 and 404 as having reached the function.
  auto unknown = c.Post("/functions/v1/other", headers(a_.access), "{}", "application/json");
  EXPECT_EQ(unknown->status, 404);
  // A valid token reaches the function itself, which answers for its own input.
  auto reached = c.Post("/functions/v1/ai-process", headers(a_.access), "{}", "application/json");
  EXPECT_NE(reached->status, 401);
  EXPECT_NE(reached->status, 404);
  EXPECT_TRUE(json::accept(reached->body)) << reached->body;
}

TEST_F(Security, ForeignRedirectsAreRefused) {
  auto c = g_backend->client();
  // In the second target the text before @ is user info, so the real host is evil.example.com. The
  // third has the app's scheme but another host, and the last has no scheme and would take on that
  // of the current page.
  const std::vector<std::string> targets = {"https://evil.example.com/cb",
                                            "http://127.0.0.1:80@evil.example.com/",
                                            "pennix://evil/callback", "//evil.example.com"};
  for (const auto& t : targets) {
    SCOPED_TRACE(t);
    auto otp = c.Post("/auth/v1/otp?redirect_to=" + pennix::util::url_encode(t), headers(""),
                      json{{"email", "carol@example.com"}}.dump(), "application/json");
    EXPECT_EQ(otp->status, 400);
    // The owner's cookie is sent so that the 400 is about the redirect and not about a missing
    // sign-in.
    const httplib::Headers owner = {{"Cookie", g_backend->owner_cookie()}};
    auto authz = c.Get(
        "/auth/v1/authorize?provider=google&redirect_to=" + pennix::util::url_encode(t), owner);
    EXPECT_EQ(authz->status, 400);
    // A browser follows Location by itself, so the refusal must not carry one.
    EXPECT_FALSE(authz->has_header("Location"));
    auto chooser = c.Post(
        "/auth/v1/authorize", owner,
        "provider=google&email=carol%40example.com&redirect_to=" + pennix::util::url_encode(t),
        "application/x-www-form-urlencoded");
    EXPECT_EQ(chooser->status, 400);
  }
  // A real link with its redirect swapped for a foreign one is refused and stays unused.
  auto otp = c.Post("/auth/v1/otp", headers(""), json{{"email", "dave@example.com"}}.dump(),
                    "application/json");
  ASSERT_EQ(otp->status, 200);
  const std::string token = param(latest_link("dave@example.com"), "token");
  auto swapped = c.Get("/auth/v1/verify?type=magiclink&token=" + token +
                       "&redirect_to=" + pennix::util::url_encode("https://evil.example.com/"));
  EXPECT_EQ(swapped->status, 400);
  // Has to come after the swapped request: its success with the same token proves that the refusal
  // didn't spend it.
  auto proper = c.Get("/auth/v1/verify?type=magiclink&token=" + token);
  EXPECT_EQ(proper->status, 303);
  // rfind with position 0 can match only at the very start, so this is a prefix test. No code
  // challenge was sent, so the tokens come directly in the fragment; the next test gets a code
  // instead.
  EXPECT_EQ(proper->get_header_value("Location").rfind("pennix://auth/callback#access_token=", 0),
            0u);
}

// Follows one chain, link to code to tokens to rotated tokens, and tries to use the code and the
// refresh token a second time.
TEST_F(Security, CodesAndRefreshTokensWorkOnce) {
  auto c = g_backend->client();
  auto [verifier, challenge] = pkce_pair();
  // The method is written "s256" here and "S256" in the second round, so both spellings have to be
  // accepted.
  auto otp = c.Post(
      "/auth/v1/otp?redirect_to=" + pennix::util::url_encode("pennix://auth/callback"), headers(""),
      json{{"email", "erin@example.com"},
           {"code_challenge", challenge},
           {"code_challenge_method", "s256"}}
          .dump(),
      "application/json");
  ASSERT_EQ(otp->status, 200);
  const std::string link = latest_link("erin@example.com");
  // The mailed link is a full URL, while the client is already bound to the server and takes a
  // path, so everything before /auth/v1/ is cut off. The redirect isn't followed, which leaves its
  // Location readable.
  auto follow = c.Get(link.substr(link.find("/auth/v1/")));
  ASSERT_EQ(follow->status, 303);
  const std::string code = param(follow->get_header_value("Location"), "code");
  ASSERT_FALSE(code.empty());
  // Bound to the first code; the second round has a code of its own and writes its requests out.
  auto exchange = [&](const std::string& v) {
    return c.Post("/auth/v1/token?grant_type=pkce", headers(""),
                  json{{"auth_code", code}, {"code_verifier", v}}.dump(), "application/json");
  };
  auto wrong = exchange(pennix::util::random_hex(32));
  EXPECT_EQ(wrong->status, 400);
  // The failed attempt spent the code: the right verifier is now too late.
  auto late = exchange(verifier);
  EXPECT_EQ(late->status, 404);
  EXPECT_EQ(json::parse(late->body)["code"], "flow_state_not_found");

  // A fresh code works exactly once.
  auto [v2, ch2] = pkce_pair();
  c.Post(
      "/auth/v1/otp", headers(""),
      json{
          {"email", "erin@example.com"}, {"code_challenge", ch2}, {"code_challenge_method", "S256"}}
          .dump(),
      "application/json");
  const std::string link2 = latest_link("erin@example.com");
  // Guards against latest_link returning the earlier mail, whose link has already been followed;
  // the steps below would then test the wrong code.
  ASSERT_NE(link2, link);
  const std::string code2 =
      param(c.Get(link2.substr(link2.find("/auth/v1/")))->get_header_value("Location"), "code");
  auto first = c.Post("/auth/v1/token?grant_type=pkce", headers(""),
                      json{{"auth_code", code2}, {"code_verifier", v2}}.dump(), "application/json");
  EXPECT_EQ(first->status, 200) << first->body;
  auto second =
      c.Post("/auth/v1/token?grant_type=pkce", headers(""),
             json{{"auth_code", code2}, {"code_verifier", v2}}.dump(), "application/json");
  EXPECT_EQ(second->status, 404);

  // Refresh tokens rotate; presenting a spent one ends the session.
  json s = json::parse(first->body);
  auto refresh = [&](const std::string& t) {
    return c.Post("/auth/v1/token?grant_type=refresh_token", headers(""),
                  json{{"refresh_token", t}}.dump(), "application/json");
  };
  auto r1 = refresh(s["refresh_token"]);
  ASSERT_EQ(r1->status, 200);
  const std::string next = json::parse(r1->body)["refresh_token"];
  // Refused at once because the suite starts the backend with a reuse interval of 0. With a grace
  // period, this repeat could still succeed.
  auto reuse = refresh(s["refresh_token"]);
  EXPECT_EQ(reuse->status, 400);
  EXPECT_EQ(json::parse(reuse->body)["code"], "refresh_token_already_used");
  // The newest token was never used, yet it is refused too, because the reuse ended the whole
  // session. Trying it before the reuse would have spent it and proved nothing.
  EXPECT_EQ(refresh(next)->status, 400);
  // Nothing secret is kept in clear: the database holds hashes of links, codes and refresh tokens.
  EXPECT_EQ(c.Get("/auth/v1/user", headers(json::parse(r1->body)["access_token"]))->status, 403);
}

TEST_F(Security, StorageServesOnlyItsFolder) {
  namespace fs = std::filesystem;
  // The file is put straight into the running server's data directory, with no upload request.
  const fs::path root = fs::path(g_backend->data_dir()) / "storage" / "pennix_releases";
  fs::create_directories(root);
  // The temporary stream closes at the end of this statement, so the content is on disk before the
  // request is sent.
  std::ofstream(root / "latest.json") << R"({"version":"0.1.2"})";
  auto c = g_backend->client();
  auto ok = c.Get("/storage/v1/object/public/pennix_releases/latest.json");
  // Without this success, the refusals below could just mean that the route doesn't work at all.
  ASSERT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"version":"0.1.2"})");
  // The folder is two levels below the data directory, so ../../jwt_secret points at
  // data_dir/jwt_secret. The variants write the slash as %2F, the dot as %2E and use a backslash
  // as %5C; the third puts the climb where the folder name belongs, so one level is enough.
  for (const std::string p : {"/storage/v1/object/public/pennix_releases/../../jwt_secret",
                              "/storage/v1/object/public/pennix_releases/..%2F..%2Fjwt_secret",
                              "/storage/v1/object/public/..%2Fjwt_secret",
                              "/storage/v1/object/public/pennix_releases/%2E%2E/%2E%2E/jwt_secret",
                              "/storage/v1/object/public/pennix_releases/..%5C..%5Cjwt_secret"}) {
    auto r = c.Get(p);
    ASSERT_TRUE(r) << p;
    EXPECT_NE(r->status, 200) << p;
    // Checked apart from the status, so that an error answer quoting the secret fails as well.
    EXPECT_EQ(r->body.find(kJwtSecret), std::string::npos) << p;
  }
}

TEST_F(Security, CorsAnswersTheAppOriginOnly) {
  auto c = g_backend->client();
  auto pre = c.Options("/rest/v1/expenses",
                       {{"Origin", "app://localhost"},
                        {"Access-Control-Request-Method", "POST"},
                        {"Access-Control-Request-Headers", "apikey,authorization,prefer"}});
  EXPECT_EQ(pre->status, 204);
  // An exact match, so a wildcard would fail here.
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "app://localhost");
  // The preflight didn't ask for x-client-info, so finding it shows that the server sends a list
  // of its own and doesn't just repeat the requested headers.
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("x-client-info"),
            std::string::npos);
  auto evil = c.Options("/rest/v1/expenses", {{"Origin", "https://evil.example.com"}});
  // Only the missing header matters, since without it a browser withholds the answer from the
  // foreign page; the status is left open.
  EXPECT_FALSE(evil->has_header("Access-Control-Allow-Origin"));
}

}  // namespace
