// Several backends on one PostgreSQL (--database-url): a user signs in through one and keeps
// working through the other (outbox, verify, token exchange and refresh, REST, storage); the
// shared secrets come from the environment or files and nothing is written to a data folder;
// the database restarted under a bounded loop of requests fails only the requests of the
// restart, with 503, and loses or doubles no row. Files of an older single-machine outbox are
// moved into the database without losing any.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "backend_process.h"
#include "db/cluster.h"
#include "db/pg.h"
#include "util/encoding.h"

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kJwtSecret;
using pennix::testing::kOwnerSecret;
using pennix::testing::kPublishableKey;
using pennix::testing::run_backend_to_exit;
namespace fs = std::filesystem;

namespace {

std::string query_value(const std::string& text, const std::string& name) {
  std::smatch m;
  if (std::regex_search(text, m, std::regex("[?&#]" + name + "=([^&#\"]*)"))) return m[1];
  return {};
}

// Builds the headers for one API request. An empty token leaves out Authorization altogether,
// which is how the tests send an anonymous request. The header container is a multimap, so an
// `extra` entry is added beside an existing one of the same name and does not replace it.
httplib::Headers api(const std::string& token = {},
                     std::vector<std::pair<std::string, std::string>> extra = {}) {
  httplib::Headers h = {{"apikey", kPublishableKey}};
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  for (auto& [k, v] : extra) h.emplace(k, v);
  return h;
}

std::string make_temp_dir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal. The return copies it into a string before the array goes away. Removing
  // the directory is left to the caller.
  char tmpl[] = "/tmp/pennix-shared-db-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Reads the process state from /proc, because an exited child that nobody has waited for still has
// its entry there and would pass for running. Such a zombie shows `Z` in its State line and counts
// as dead. If the process is gone the file does not open, the loop never runs and the answer is
// false.
bool alive(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
  return false;
}

// A token the operator would hold to publish files: the service role, signed with the shared
// secret.
std::string service_role_token() {
  // A JWT made by hand: header and claims are base64url-encoded, joined by a dot, and the HMAC is
  // taken over that encoded text, not over the JSON. It uses the same kJwtSecret the suite hands
  // to the backends, so either one can check it.
  const std::string header = pennix::util::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  const std::string claims = pennix::util::base64url_encode(
      json{{"role", "service_role"}, {"iss", "operator"}, {"exp", pennix::util::unix_now() + 3600}}
          .dump());
  return header + "." + claims + "." +
         pennix::util::base64url_encode(
             pennix::util::hmac_sha256_raw(kJwtSecret, header + "." + claims));
}

// The database cluster both backends use, started by the suite so that it can restart it.
class SharedDatabase : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one database and what one writes is still there
  // for the next. They stay apart by signing in with different e-mail addresses.
  static void SetUpTestSuite() {
    root_ = make_temp_dir();
    cluster_ = std::make_unique<pennix::db::Cluster>(root_, pennix::db::find_postgres_bin_dir());
    // The cluster must be running before the backends are created below, since both are given its
    // connection string.
    cluster_->start();
    // The first backend takes its secrets from the environment, the second from files.
    const std::string secrets = root_ + "/secrets";
    fs::create_directories(secrets);
    for (auto [name, value] : {std::pair{"jwt", kJwtSecret}, std::pair{"owner", kOwnerSecret}}) {
      // The temporary stream is destroyed at the end of this statement, which closes and flushes
      // the file before its mode is changed and before a backend reads it. The value is followed
      // by a newline that is not part of the secret; tokens pass between the two backends only if
      // both end up with the same key.
      std::ofstream(secrets + "/" + name) << value << "\n";
      ::chmod((secrets + "/" + name).c_str(), 0600);
    }
    first_ = std::make_unique<BackendProcess>(
        std::vector<std::string>{"--database-url", cluster_->conninfo(), "--pool", "4"});
    second_ = std::make_unique<BackendProcess>(
        std::vector<std::string>{"--database-url", cluster_->conninfo(), "--pool", "4"},
        std::vector<std::string>{"PENNIX_JWT_SECRET_FILE=" + secrets + "/jwt",
                                 "PENNIX_OWNER_SECRET_FILE=" + secrets + "/owner",
                                 "PENNIX_JWT_SECRET=", "PENNIX_OWNER_SECRET="});
  }
  // Undoes the set-up in reverse: the backends go while their database still runs, then the
  // cluster, and last the directory the cluster was created in. Deleting root_ earlier would pull
  // the files from under a running server.
  static void TearDownTestSuite() {
    second_.reset();
    first_.reset();
    cluster_.reset();
    fs::remove_all(root_);
  }

  // What a finished sign-in leaves the caller: the id goes into rows and storage paths, `access`
  // is the bearer token, and `refresh` can be exchanged for a new one.
  struct Session {
    std::string user_id, access, refresh;
  };

  // Signs `email` in the way the program does (PKCE): the e-mail asked for through `ask`, its
  // link read from `read`'s outbox and opened there, the code exchanged through `exchange`.
  static Session sign_in(const std::string& email, BackendProcess& ask, BackendProcess& read,
                         BackendProcess& exchange) {
    // The verifier stays here until the exchange; the e-mail request carries only its SHA-256 in
    // base64url. Whoever redeems the code has to show the verifier that hashes to that challenge.
    const std::string verifier = pennix::util::random_hex(32);
    const std::string challenge =
        pennix::util::base64url_encode(pennix::util::sha256_raw(verifier));
    auto a = ask.client();
    // The redirect address is itself a URL, so it is encoded to keep its `:` and `/` from being
    // read as part of this request's query.
    auto otp = a.Post("/auth/v1/otp?redirect_to=" + pennix::util::url_encode("pennix://auth/callback"),
                      api(),
                      json{{"email", email},
                           {"code_challenge", challenge},
                           {"code_challenge_method", "s256"}}
                          .dump(),
                      "application/json");
    // EXPECT rather than ASSERT throughout this helper: a gtest ASSERT returns without a value and
    // so compiles only in functions returning void.
    EXPECT_EQ(otp->status, 200) << otp->body;
    auto r = read.client();
    auto mail = r.Get("/_mail/messages.json", {{"Cookie", read.owner_cookie()}});
    EXPECT_EQ(mail->status, 200) << mail->body;
    // The loop keeps the last match, and the outbox lists the newest message first, so a second
    // sign-in with the same address would pick up its older link. Use a fresh address for every
    // call.
    std::string link;
    for (auto& m : json::parse(mail->body))
      if (m["to"] == email) link = m["link"];
    EXPECT_FALSE(link.empty()) << mail->body;
    // The link names the backend that wrote it; any backend on the database honours it.
    auto verify = r.Get(link.substr(link.find("/auth/v1/verify")));
    EXPECT_EQ(verify->status, 303);
    const std::string location = verify->get_header_value("Location");
    const std::string code = query_value(location, "code");
    EXPECT_FALSE(code.empty()) << location;
    // The code was issued by `read` but is redeemed at `exchange`; when these differ, it can be
    // found only through the database they share.
    auto token = exchange.client().Post(
        "/auth/v1/token?grant_type=pkce", api(),
        json{{"auth_code", code}, {"code_verifier", verifier}}.dump(), "application/json");
    EXPECT_EQ(token->status, 200) << token->body;
    json s = json::parse(token->body);
    // The JSON values convert to strings here. If a field is missing it reads as null and the
    // conversion throws, so no half-filled session is returned.
    return {s["user"]["id"], s["access_token"], s["refresh_token"]};
  }

  // Static because SetUpTestSuite is static and gtest makes a new fixture object for each test;
  // these outlive all of them.
  static std::string root_;
  static std::unique_ptr<pennix::db::Cluster> cluster_;
  static std::unique_ptr<BackendProcess> first_, second_;
};
std::string SharedDatabase::root_;
std::unique_ptr<pennix::db::Cluster> SharedDatabase::cluster_;
std::unique_ptr<BackendProcess> SharedDatabase::first_, SharedDatabase::second_;

TEST_F(SharedDatabase, SignInThroughOneBackendAndKeepWorkingThroughTheOther) {
  BackendProcess& a = *first_;
  BackendProcess& b = *second_;
  // Asked for at `a`, read and opened at `b`, exchanged at `a`: both the message and the code have
  // to cross between backends for this to succeed.
  Session s = sign_in("shared-user@example.com", a, b, a);
  ASSERT_FALSE(s.access.empty());

  // Both outboxes list the same messages.
  auto list_a = a.client().Get("/_mail/messages.json", {{"Cookie", a.owner_cookie()}});
  auto list_b = b.client().Get("/_mail/messages.json", {{"Cookie", b.owner_cookie()}});
  // The whole lists are compared, order and links included, so `b` must hand out a link written by
  // `a` unchanged.
  EXPECT_EQ(json::parse(list_a->body), json::parse(list_b->body));

  // The refresh token rotates through the other backend; the new access token works on both.
  auto refreshed = b.client().Post("/auth/v1/token?grant_type=refresh_token", api(),
                                   json{{"refresh_token", s.refresh}}.dump(), "application/json");
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  const std::string access = json::parse(refreshed->body)["access_token"];
  // The token was issued by `b`; `a` accepts it because both verify with the same secret, though
  // they received it in different ways.
  for (BackendProcess* via : {&a, &b}) {
    auto user = via->client().Get("/auth/v1/user", api(access));
    ASSERT_EQ(user->status, 200) << user->body;
    EXPECT_EQ(json::parse(user->body)["email"], "shared-user@example.com");
  }

  // A row written through one backend is read through the other.
  const std::string note = "قهوة مع الأصدقاء في المقهى القديم، فاتورة طويلة الاسم";
  auto wallets = b.client().Get("/rest/v1/wallets?select=id,name&order=sort_order", api(access));
  ASSERT_EQ(wallets->status, 200) << wallets->body;
  // Nothing in this test creates a wallet, so any found here came with the new account.
  ASSERT_FALSE(json::parse(wallets->body).empty()) << "starter wallets";
  auto insert = b.client().Post("/rest/v1/expenses", api(access, {{"Prefer", "return=representation"}}),
                                json{{"user_id", s.user_id},
                                     {"amount", 240},
                                     {"currency", "MAD"},
                                     {"date", "2026-12-15"},
                                     {"note", note}}
                                    .dump(),
                                "application/json");
  ASSERT_EQ(insert->status, 201) << insert->body;
  // With `return=representation` the reply is an array of the inserted rows, hence the `[0]` even
  // for a single one.
  const std::string expense_id = json::parse(insert->body)[0]["id"];
  auto read = a.client().Get("/rest/v1/expenses?select=amount,currency,note&id=eq." + expense_id,
                             api(access));
  ASSERT_EQ(read->status, 200) << read->body;
  // The note is pasted into JSON text as it stands, which works because it holds no quote,
  // backslash or control character.
  EXPECT_EQ(json::parse(read->body),
            json::parse(R"([{"amount":240,"currency":"MAD","note":")" + note + R"("}])"));

  // Storage: the user's own file, uploaded through one backend, read back through the other.
  const std::string own = "/storage/v1/object/receipts/" + s.user_id + "/ticket.txt";
  // The length is given because the text holds a NUL, where a plain conversion would stop. It
  // counts 9 bytes for `line one\n`, 1 for the NUL, 6 for `binary`, 1 for `\xff` and 5 for `
  // tail`: 22. Together with the invalid UTF-8 byte this shows that files are stored as raw bytes,
  // not as text.
  const std::string bytes = std::string("line one\n\0binary\xff tail", 22);
  auto up = a.client().Post(own, api(access), bytes, "text/plain; charset=utf-8");
  ASSERT_EQ(up->status, 200) << up->body;
  EXPECT_EQ(json::parse(up->body)["Key"], "receipts/" + s.user_id + "/ticket.txt");
  auto down = b.client().Get("/storage/v1/object/authenticated/receipts/" + s.user_id +
                                 "/ticket.txt",
                             api(access));
  ASSERT_EQ(down->status, 200) << down->body;
  EXPECT_EQ(down->body, bytes);
  EXPECT_EQ(down->get_header_value("Content-Type"), "text/plain; charset=utf-8");

  // A release file published with the service role is public on both.
  const std::string manifest = R"({"version":"1.2.3","notes":"ملاحظات"})";
  auto pub = a.client().Post("/storage/v1/object/pennix_releases/latest.json",
                             api(service_role_token()), manifest, "application/json");
  ASSERT_EQ(pub->status, 200) << pub->body;
  for (BackendProcess* via : {&a, &b}) {
    auto c = via->client();
    // No headers at all, not even the apikey: the public path has to answer without them.
    auto got = c.Get("/storage/v1/object/public/pennix_releases/latest.json");
    ASSERT_EQ(got->status, 200);
    EXPECT_EQ(got->body, manifest);
    EXPECT_EQ(got->get_header_value("Content-Type"), "application/json");
    const std::string etag = got->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    // Sending the ETag back unchanged asks for the file only if it differs, so the answer is 304
    // and not the content.
    auto again = c.Get("/storage/v1/object/public/pennix_releases/latest.json",
                       {{"If-None-Match", etag}});
    EXPECT_EQ(again->status, 304);
    auto part = c.Get("/storage/v1/object/public/pennix_releases/latest.json",
                      {{"Range", "bytes=0-9"}});
    EXPECT_EQ(part->status, 206);
    // Both ends of a byte range are inclusive, so `bytes=0-9` is ten bytes, here `{"version"`.
    EXPECT_EQ(part->body, manifest.substr(0, 10));
  }

  // Nothing of this reached either backend's data folder.
  for (BackendProcess* via : {&a, &b})
    EXPECT_TRUE(fs::is_empty(via->data_dir())) << via->data_dir();
  // Neither printed a secret.
  for (BackendProcess* via : {&a, &b}) {
    EXPECT_EQ(via->output().find(kJwtSecret), std::string::npos);
    EXPECT_EQ(via->output().find(kOwnerSecret), std::string::npos);
  }
}

// Uploads one private file through the first backend, then runs a table of requests against it
// through the second, so the access rules are tested on a file the answering backend did not
// receive itself.
TEST_F(SharedDatabase, StorageKeepsEachUsersFilesToThemselves) {
  Session owner = sign_in("storage-owner@example.com", *first_, *first_, *second_);
  Session other = sign_in("storage-other@example.com", *second_, *second_, *first_);
  const std::string mine = "receipts/" + owner.user_id + "/private.txt";
  ASSERT_EQ(first_->client().Post("/storage/v1/object/" + mine, api(owner.access), "mine",
                                  "text/plain")->status,
            200);
  const std::string service = service_role_token();
  struct Case {
    const char* what;
    std::string method, path, token, body;
    int status;
  };
  // The order matters, as the cases act on the same file. The refused overwrite and delete must
  // leave it in place for the owner's own replace and delete, and the last case relies on that
  // delete. Reading or deleting another user's file answers 404, as if it did not exist; writing
  // where one may not gives 403, and a missing or forged token 401.
  const std::vector<Case> cases = {
      {"the owner reads", "GET", "/storage/v1/object/" + mine, owner.access, "", 200},
      {"another user reads", "GET", "/storage/v1/object/" + mine, other.access, "", 404},
      {"anonymous reads", "GET", "/storage/v1/object/" + mine, "", "", 401},
      {"a private file is not public", "GET", "/storage/v1/object/public/" + mine, "", "", 404},
      {"another user overwrites", "PUT", "/storage/v1/object/" + mine, other.access, "x", 403},
      {"a second create of the same name", "POST", "/storage/v1/object/" + mine, owner.access,
       "again", 409},
      {"a user writes outside their folder", "POST",
       "/storage/v1/object/pennix_releases/latest.json", owner.access, "{}", 403},
      {"a user writes into another's folder", "POST",
       "/storage/v1/object/receipts/" + other.user_id + "/x.txt", owner.access, "x", 403},
      {"a forged token", "POST", "/storage/v1/object/receipts/" + owner.user_id + "/y.txt",
       owner.access.substr(0, owner.access.size() - 2) + "xx", "x", 401},
      {"traversal in the name", "POST",
       "/storage/v1/object/receipts/" + owner.user_id + "/../x.txt", owner.access, "x", 400},
      {"the service role reads a user's file", "GET", "/storage/v1/object/" + mine, service, "",
       200},
      {"the owner replaces", "PUT", "/storage/v1/object/" + mine, owner.access, "new", 200},
      {"another user deletes", "DELETE", "/storage/v1/object/" + mine, other.access, "", 404},
      {"the owner deletes", "DELETE", "/storage/v1/object/" + mine, owner.access, "", 200},
      {"gone after delete", "GET", "/storage/v1/object/" + mine, owner.access, "", 404},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Built by hand because the method varies from case to case; `send` takes any of them.
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    req.headers = api(k.token);
    if (!k.body.empty()) {
      req.body = k.body;
      req.set_header("Content-Type", "text/plain");
    }
    auto r = second_->client().send(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    // Refusals must carry a JSON object with a `message`; a body that is not JSON makes the parse
    // throw and fails the test.
    if (k.status >= 400) {
      EXPECT_TRUE(json::parse(r->body).contains("message")) << r->body;
    }
  }
  // Looks once more from the other side: the delete went through the second backend, and the
  // first, asked by its `authenticated` path, must not still serve the file.
  auto replaced = first_->client().Get("/storage/v1/object/authenticated/" + mine, api(owner.access));
  EXPECT_EQ(replaced->status, 404) << "deleted above";
}

// A second thread stores rows through both backends while this one restarts PostgreSQL. Each
// request is recorded with the phase it began and ended in, which afterwards tells excusable
// failures from real ones. The table is then counted directly in the database.
TEST_F(SharedDatabase, DatabaseRestartUnderLoadFailsOnlyItsOwnRequestsAndLosesNoRow) {
  Session s = sign_in("restart-load@example.com", *first_, *second_, *first_);
  BackendProcess* backends[] = {first_.get(), second_.get()};

  // 0: before the restart, 1: PostgreSQL stopped or starting, 2: ready again.
  std::atomic<int> phase{0};
  // Counts requests, not rows, so retries are included. The restart waits for 60 of them, to make
  // sure the load is under way.
  std::atomic<int> sent{0};
  // `started_in` and `ended_in` are values of `phase` taken just before and just after the
  // request. A status of -1 means no HTTP answer came at all, which the check for 503 below also
  // rejects.
  struct Attempt {
    int started_in, ended_in, status;
    std::string body;
  };
  // Filled by the load thread; this thread reads them only after the join.
  std::vector<Attempt> attempts;
  std::vector<std::string> ids;
  int after_restart = 0;
  bool gave_up = false;
  // The load runs beside this thread, which restarts the cluster (the server is this thread's
  // child). Bounded: it ends 60 rows after the database is back, or after 3000 rows.
  std::thread load([&] {
    for (int i = 0; i < 3000 && after_restart < 60 && !gave_up; ++i) {
      char id[40];
      // The row number becomes the last group of the UUID: row 7 ends in `000000000007`. That
      // makes 24 + 12 = 36 characters plus the terminator, within the 40 available. The id is
      // fixed before the first try, so a retry names the same row and `on_conflict=id` can
      // recognise it.
      std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
      ids.push_back(id);
      const json row = {{"id", id},           {"user_id", s.user_id},
                        {"amount", i + 1},    {"currency", "EUR"},
                        {"date", "2026-12-16"}, {"note", "load " + std::to_string(i)}};
      // A request that failed may or may not have committed: it is sent again until it
      // succeeds, and the upsert keeps a row that did commit from being doubled.
      bool stored = false;
      // The pauses alone allow 300 times 20 ms, about 6 seconds, for the database to come back
      // before the load gives up on a row.
      for (int tries = 0; tries < 300 && !stored; ++tries) {
        const int started = phase;
        // Neighbouring rows go to different backends, and so does a retry: row 4 is tried on the
        // first, then the second, then the first again.
        auto r = backends[(i + tries) % 2]->client().Post(
            "/rest/v1/expenses?on_conflict=id",
            api(s.access, {{"Prefer", "resolution=ignore-duplicates,return=minimal"}}),
            row.dump(), "application/json");
        ++sent;
        attempts.push_back({started, phase, r ? r->status : -1, r ? r->body : ""});
        // A retry of a row that had committed after all must be answered 201 as well, otherwise it
        // would use up its tries.
        stored = r && r->status == 201;
        if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!stored) gave_up = true;
      // Counts rows completed once the database is back, including one whose first tries fell into
      // the restart.
      if (phase == 2) ++after_restart;
    }
  });
  while (sent < 60 && !gave_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Set before the stop, so that a request broken by it cannot end in phase 0. Likewise phase 2 is
  // set only once start() has returned; set any earlier, requests failing during start-up would
  // count as failures after the restart.
  phase = 1;
  cluster_->stop();
  cluster_->start();
  phase = 2;
  // Must come before the ASSERT below, which returns from the test on failure: destroying a thread
  // that is still joinable ends the process, and the thread uses this function's locals by
  // reference.
  load.join();
  ASSERT_FALSE(gave_up) << "a row could not be stored after the restart";

  int failures = 0;
  for (const auto& a : attempts) {
    if (a.status == 201) continue;
    ++failures;
    EXPECT_EQ(a.status, 503) << a.body;
    // Parses without exceptions: an invalid body gives a discarded value, which is not an object,
    // so the next check fails and shows the body.
    json body = json::parse(a.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("message")) << a.body;
    // Only requests that overlapped the restart may fail.
    EXPECT_FALSE(a.ended_in == 0) << "failed before the restart: " << a.body;
    // Together the two checks allow a failure that began in phase 0 and ended in 1 or 2, or that
    // began in phase 1. One from 0 to 0, or begun in 2, fails the test.
    EXPECT_FALSE(a.started_in == 2) << "failed after the database was back: " << a.body;
  }
  EXPECT_GT(after_restart, 0);
  for (BackendProcess* b : backends) {
    // A backend has to ride out the restart in the same process, not merely answer again.
    EXPECT_TRUE(alive(b->pid()));
    EXPECT_EQ(b->client().Get("/_health")->status, 200);
  }
  // Every row once, none lost.
  pennix::db::Connection db(cluster_->conninfo());
  auto counted = db.exec(
      "select count(*), count(distinct id) from public.expenses where user_id = $1::uuid "
      "and note like 'load %'",
      {s.user_id});
  // A total below the number of ids means a lost row, one above it a doubled row. The distinct
  // count also catches one of each, which would cancel out in the total.
  EXPECT_EQ(pennix::db::value(counted, 0, 0), std::to_string(ids.size()));
  EXPECT_EQ(pennix::db::value(counted, 0, 1), std::to_string(ids.size()));
  // Signing in, which touches the outbox and the auth tables, works again through both.
  Session again = sign_in("restart-after@example.com", *second_, *first_, *second_);
  EXPECT_FALSE(again.access.empty());
  // Goes into gtest's report for information only; how many requests fail depends on timing, and
  // none failing is fine too.
  RecordProperty("failed_attempts", failures);
}

// Starts the backend with one bad set of secrets after another and expects it to exit with status
// 2, naming the setting or the limit on its error output but not the secret. The settings travel
// through this process's own environment, which is why they are cleared around each case.
TEST(SharedDatabaseSettings, MissingOrWeakSecretsAreRefusedWithoutEchoingThem) {
  const std::string dir = make_temp_dir();
  const std::string weak = dir + "/weak";
  std::ofstream(weak) << "short\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
  };
  // 40 characters, over the minimum of 32, so in each case only the other secret can be the reason
  // for the refusal.
  const std::string good(40, 'k');
  const std::vector<Case> cases = {
      {"no JWT secret", {{"PENNIX_OWNER_SECRET", good}}, "PENNIX_JWT_SECRET"},
      {"no owner secret", {{"PENNIX_JWT_SECRET", good}}, "PENNIX_OWNER_SECRET"},
      {"a short JWT secret", {{"PENNIX_JWT_SECRET", "tiny-secret"}, {"PENNIX_OWNER_SECRET", good}},
       "at least 32"},
      {"a secret file that is missing",
       {{"PENNIX_JWT_SECRET_FILE", dir + "/none"}, {"PENNIX_OWNER_SECRET", good}},
       "PENNIX_JWT_SECRET_FILE"},
      {"a secret file too short", {{"PENNIX_JWT_SECRET", good}, {"PENNIX_OWNER_SECRET_FILE", weak}},
       "at least 32"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // All four names are cleared, not just those the case sets, because setenv lasts beyond the
    // loop pass and an earlier case's secret would fill the gap this one tests.
    for (const char* name : {"PENNIX_JWT_SECRET", "PENNIX_OWNER_SECRET", "PENNIX_JWT_SECRET_FILE",
                             "PENNIX_OWNER_SECRET_FILE"})
      ::unsetenv(name);
    for (auto& [name, value] : k.env) ::setenv(name.c_str(), value.c_str(), 1);
    // The host is a directory without a PostgreSQL socket, so no database can be reached and the
    // refusal cannot depend on one.
    auto [status, err] = run_backend_to_exit({"--database-url", "host=" + dir +
                                                  " port=1 user=postgres dbname=postgres",
                                              "--port", "0", "--publishable-key", kPublishableKey});
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find(k.message), std::string::npos) << err;
    EXPECT_EQ(err.find("tiny-secret"), std::string::npos) << err;
    EXPECT_EQ(err.find(good), std::string::npos) << err;
  }
  for (const char* name : {"PENNIX_JWT_SECRET", "PENNIX_OWNER_SECRET", "PENNIX_JWT_SECRET_FILE",
                           "PENNIX_OWNER_SECRET_FILE"})
    ::unsetenv(name);
  fs::remove_all(dir);
}

// Lays out a mail folder of message files, starts a backend on that data folder and checks through
// the web outbox that the readable ones were taken over, then that new mail is added to them.
TEST(SingleMachineOutbox, MessagesAnOlderVersionWroteAsFilesAreMovedIntoTheDatabase) {
  const std::string dir = make_temp_dir();
  fs::create_directories(dir + "/mail");
  // Oldest first. The number leading each id is the creation time in milliseconds, padded with
  // zeros: 1765843200000 is 2025-12-16T00:00:00Z, and the second id is 100,000 ms later, at
  // 00:01:40, matching `created_at`.
  const std::vector<std::pair<std::string, json>> files = {
      {"001765843200000-0a1b2c3d",
       {{"id", "001765843200000-0a1b2c3d"}, {"to", "old@example.com"}, {"subject", "Old link"},
        {"created_at", "2025-12-16T00:00:00.000Z"}, {"link", "http://127.0.0.1:1/auth/v1/verify?token=a"},
        {"app_link", ""}, {"text", "نص الرسالة"}}},
      {"001765843300000-ffffeeee",
       {{"id", "001765843300000-ffffeeee"}, {"to", "newer@example.com"}, {"subject", "Newer"},
        {"created_at", "2025-12-16T00:01:40.000Z"}, {"link", "http://127.0.0.1:1/x"},
        {"app_link", "pennix://auth/callback?token_hash=b"}, {"text", "body"}}},
  };
  for (auto& [id, m] : files) std::ofstream(dir + "/mail/" + id + ".json") << m.dump(2);
  // Cannot be parsed, so it must neither stop the backend from starting nor be thrown away.
  std::ofstream(dir + "/mail/damaged.json") << "{not json";
  {
    BackendProcess backend({}, {}, dir);
    auto list = backend.client().Get("/_mail/messages.json", {{"Cookie", backend.owner_cookie()}});
    ASSERT_EQ(list->status, 200);
    json got = json::parse(list->body);
    ASSERT_EQ(got.size(), 2u) << got.dump();
    // Newest first, every field kept.
    for (std::size_t i = 0; i < 2; ++i) {
      // The files are listed oldest first and the answer newest first, so the index is reversed:
      // got[0] is compared with files[1], got[1] with files[0].
      const json& want = files[1 - i].second;
      for (const char* key : {"id", "to", "subject", "created_at", "link", "app_link"})
        EXPECT_EQ(got[i][key], want[key]) << key;
    }
    // The list check above leaves out `text`, so the body of the old message is looked for on its
    // own page.
    auto page = backend.client().Get("/_mail/" + files[0].first, {{"Cookie", backend.owner_cookie()}});
    EXPECT_NE(page->body.find("نص الرسالة"), std::string::npos);
    // Moved, not copied: the file goes once its message has been taken over.
    EXPECT_FALSE(fs::exists(dir + "/mail/" + files[0].first + ".json"));
    EXPECT_TRUE(fs::exists(dir + "/mail/damaged.json")) << "left for the operator";
    // A new sign-in e-mail joins them.
    auto otp = backend.client().Post("/auth/v1/otp", api(), json{{"email", "new@example.com"}}.dump(),
                                     "application/json");
    EXPECT_EQ(otp->status, 200);
    auto after = backend.client().Get("/_mail/messages.json", {{"Cookie", backend.owner_cookie()}});
    EXPECT_EQ(json::parse(after->body).size(), 3u);
    // The new message is later than both imported ones, so it has to be first, which shows that
    // old and new are sorted together.
    EXPECT_EQ(json::parse(after->body)[0]["to"], "new@example.com");
  }
}

}  // namespace
