// Expense notifications end to end: a real backend on its own PostgreSQL, a signed-in user
// writing expenses over REST, and an HTTPS receiver with a self-signed certificate on loopback.
// Delivery state is read back from the outbox in the backend's database.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "backend_process.h"
#include "db/pg.h"
#include "test_certificate.h"
#include "webhooks/address_policy.h"
#include "webhooks/outbox_worker.h"

using nlohmann::json;
using nlohmann::ordered_json;
using pennix::testing::BackendProcess;
using pennix::testing::kPublishableKey;
using pennix::testing::TestCertificate;

namespace {

// ---- the receiver ---------------------------------------------------------------------------

struct Request {
  // The event and delivery members hold the X-Pennix-Event and X-Pennix-Delivery headers. The body
  // stays as raw text, so each test can parse it with or without key order.
  std::string path, event, delivery, body;
  // What the receiver answered, which is how answered_ok tells accepted deliveries from failed
  // attempts.
  int status;
};

// Answers POSTs on any path: 200, unless the test set the path to fail for a number of
// requests, to stay down, or to redirect.
class Receiver {
 public:
  // The handler is registered and the port bound before the listening thread starts, so base() and
  // port() give usable values as soon as the constructor returns.
  explicit Receiver(const TestCertificate& c) : server_(c.cert, c.key) {
    // Runs on the server's own threads while tests call the methods below, so whatever it shares
    // with them is touched under mu_. It captures this, which the destructor covers by ending the
    // server before the members go.
    server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // A held path answers once it is let go, and after 10 s at the latest (under the
        // backend's 15 s request timeout).
        std::unique_lock lock(mu_);
        // Only requests that arrive while their path is held are counted. On other paths, and
        // after a release, both counters stay as they are.
        if (held_.count(req.path)) {
          const int now = ++in_flight_[req.path];
          // Keeps the peak, so that two overlapping requests are noticed even if the overlap falls
          // between two polls of in_flight.
          if (now > max_in_flight_[req.path]) max_in_flight_[req.path] = now;
          // Waiting gives up mu_, so other requests, hold() and the counters' readers can go on
          // meanwhile. The condition is checked again on each wake-up because releasing one path
          // wakes the waiters of all of them.
          released_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return held_.count(req.path) == 0; });
          // The wait has taken mu_ again by now, whether it ended by release or by timeout.
          --in_flight_[req.path];
        }
      }
      // The answer is chosen after the wait, so a held request gets the status that applies when
      // it is let go, not when it arrived.
      std::lock_guard lock(mu_);
      int status = 200;
      // The order matters: a path that is down answers 503 without using up its count of planned
      // failures, and a redirect applies only once those failures are spent.
      if (down_.count(req.path)) {
        status = 503;
      } else if (auto it = failures_.find(req.path); it != failures_.end() && it->second > 0) {
        // With fail_next(path, 2) the count goes 2, 1, 0: two answers of 503, then the path
        // behaves normally.
        --it->second;
        status = 503;
      } else if (auto r = redirects_.find(req.path); r != redirects_.end()) {
        status = 302;
        // The target is on this same receiver, so a client that followed the redirect would leave
        // a request under the target path.
        res.set_header("Location", base() + r->second);
      } else if (req.path == "/big-answer") {
        // A 4 MiB body on an otherwise successful answer.
        res.set_content(std::string(4 << 20, 'x'), "text/plain");
      }
      res.status = status;
      // Recorded only when answered, so a request that is still held is missing from at(). The
      // list is therefore in the order of answers.
      requests_.push_back({req.path, req.get_header_value("X-Pennix-Event"),
                           req.get_header_value("X-Pennix-Delivery"), req.body, status});
      content_types_.insert(req.get_header_value("Content-Type"));
    });
    // Takes a free port, so the number is known only at run time and tests must build their
    // addresses from base() or port().
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Receiver() {
    // Stopping makes the listening call return, without which the join would block. The join in
    // turn is needed because destroying a running std::thread ends the program.
    server_.stop();
    thread_.join();
  }

  // Has no slash at the end, so the paths added to it must begin with one.
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  void fail_next(const std::string& path, int n) {
    std::lock_guard lock(mu_);
    // Replaces what was left of an earlier count rather than adding to it.
    failures_[path] = n;
  }
  void set_down(const std::string& path, bool down) {
    std::lock_guard lock(mu_);
    if (down)
      down_.insert(path);
    else
      down_.erase(path);
  }
  // Requests to a held path wait (see above) until `hold(path, false)`.
  void hold(const std::string& path, bool held) {
    std::lock_guard lock(mu_);
    if (held) {
      held_.insert(path);
    } else {
      // Removed before the wake-up and under the same mutex, so the waiting handlers find the path
      // gone when they check. Releasing a path that is not held changes nothing.
      held_.erase(path);
      released_.notify_all();
    }
  }
  int in_flight(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = in_flight_.find(path);
    // A path that never had a held request reads as 0. The lookup goes through find because
    // operator[] would insert an entry and cannot be used in a const method.
    return it == in_flight_.end() ? 0 : it->second;
  }
  int max_in_flight(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = max_in_flight_.find(path);
    return it == max_in_flight_.end() ? 0 : it->second;
  }
  void redirect(const std::string& path, const std::string& to) {
    std::lock_guard lock(mu_);
    redirects_[path] = to;
  }
  std::vector<Request> at(const std::string& path) const {
    std::lock_guard lock(mu_);
    // Hands out copies, so a test can look through them without the lock while more requests come
    // in.
    std::vector<Request> out;
    for (const auto& r : requests_)
      if (r.path == path) out.push_back(r);
    return out;
  }
  std::vector<Request> answered_ok(const std::string& path) const {
    std::vector<Request> out;
    // Takes no lock itself: at() does, and std::mutex must not be locked twice by the same thread.
    for (auto& r : at(path))
      if (r.status == 200) out.push_back(r);
    return out;
  }
  std::set<std::string> content_types() const {
    // Covers requests to every path since the receiver started, not just those of one test.
    std::lock_guard lock(mu_);
    return content_types_;
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  // Mutable because the const readers lock it too. It guards the maps, sets and request list
  // below.
  mutable std::mutex mu_;
  std::map<std::string, int> failures_;
  std::set<std::string> down_;
  std::set<std::string> held_;
  std::condition_variable released_;
  std::map<std::string, int> in_flight_, max_in_flight_;
  std::map<std::string, std::string> redirects_;
  // Grows for the whole run and is not cleared between tests, which is why each test uses paths of
  // its own.
  std::vector<Request> requests_;
  std::set<std::string> content_types_;
};

// ---- the backend and its users --------------------------------------------------------------

httplib::Headers headers(const std::string& token,
                         std::vector<std::pair<std::string, std::string>> extra = {}) {
  // The publishable key goes with every request; the bearer token only once a user is signed in,
  // so sign_in passes an empty one.
  httplib::Headers h = {{"apikey", kPublishableKey}};
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  for (auto& [k, v] : extra) h.emplace(k, v);
  return h;
}

struct User {
  std::string id, access;
};

// Signs in the way a user does: asks for a mail, takes the token out of its link and trades it for
// an access token. The mail is read from the backend's own message list, which is asked for with
// the owner's cookie.
User sign_in(const BackendProcess& backend, const std::string& email) {
  auto c = backend.client();
  auto r = c.Post("/auth/v1/otp", headers(""), json{{"email", email}}.dump(), "application/json");
  EXPECT_EQ(r->status, 200) << r->body;
  std::string link;
  // Goes through the whole list without stopping, so if the address has several messages, the last
  // one listed gives the link.
  for (auto& m :
       json::parse(c.Get("/_mail/messages.json", {{"Cookie", backend.owner_cookie()}})->body))
    if (m["to"] == email) link = m["link"];
  // Cuts out what stands between "token=" (6 characters) and the next & or #. In
  // "?token=abc&type=x" the match is at 1 and the & at 10, so the length is 10 - 1 - 6 = 3, giving
  // "abc". If neither sign follows, the length comes out huge and substr stops at the end of the
  // link.
  auto pos = link.find("token=");
  std::string token = link.substr(pos + 6, link.find_first_of("&#", pos) - pos - 6);
  auto v = c.Post("/auth/v1/verify", headers(""),
                  json{{"token_hash", token}, {"type", "magiclink"}}.dump(), "application/json");
  EXPECT_EQ(v->status, 200) << v->body;
  json s = json::parse(v->body);
  return {s["user"]["id"], s["access_token"]};
}

// Takes the address as json so that null can be passed to remove it.
void set_webhook(const BackendProcess& backend, const User& u, const json& url) {
  auto r = backend.client().Patch("/rest/v1/settings?user_id=eq." + u.id, headers(u.access),
                                  json{{"webhook_url", url}}.dump(), "application/json");
  // A failed ASSERT leaves only this helper and the calling test goes on. ASSERT also needs a
  // function returning void, so the helpers that return a value use EXPECT instead.
  ASSERT_EQ(r->status, 204) << r->body;
}

std::string add_expense(const BackendProcess& backend, const User& u, const json& row) {
  // The Prefer header asks for the stored row in the answer. It comes as an array, from which the
  // id generated for the new expense is read.
  auto r = backend.client().Post("/rest/v1/expenses",
                                 headers(u.access, {{"Prefer", "return=representation"}}),
                                 row.dump(), "application/json");
  EXPECT_EQ(r->status, 201) << r->body;
  return json::parse(r->body)[0]["id"];
}

void patch_expense(const BackendProcess& backend, const User& u, const std::string& id,
                   const json& fields) {
  // Sends only the given fields, so the others keep their stored values. The tests also use this
  // for a soft delete, by setting deleted_at.
  auto r = backend.client().Patch("/rest/v1/expenses?id=eq." + id, headers(u.access), fields.dump(),
                                  "application/json");
  ASSERT_EQ(r->status, 204) << r->body;
}

void hard_delete_expense(const BackendProcess& backend, const User& u, const std::string& id) {
  // Removes the row itself, unlike the soft delete, which is just another edit.
  auto r = backend.client().Delete("/rest/v1/expenses?id=eq." + id, headers(u.access));
  ASSERT_EQ(r->status, 204) << r->body;
}

std::string conninfo(const BackendProcess& backend) {
  // libpq takes a host that is an absolute path as the directory of a Unix socket; the port then
  // only selects the socket file's name in it.
  return "host=" + backend.data_dir() + "/pg port=5432 user=postgres dbname=postgres";
}

// One notification as the backend stores it. An error or status that is still null in the database
// shows up here as an empty string or 0.
struct OutboxRow {
  std::string id, expense_id, event, state, last_error;
  int attempts = 0, last_status = 0;
};

// Rows come in id order, and tests rely on this when they take the first row for the creation and
// the second for the update.
std::vector<OutboxRow> outbox(pennix::db::Connection& db, const std::string& user_id) {
  // The coalesce calls turn nulls into text that can be used directly: std::stoi would throw on an
  // empty string.
  auto r = db.exec(
      "select id, expense_id, event, state, coalesce(last_error, ''), attempts,"
      " coalesce(last_status, 0) from webhooks.outbox where user_id = $1::uuid order by id",
      {user_id});
  std::vector<OutboxRow> out;
  for (int i = 0; i < pennix::db::rows(r); ++i)
    out.push_back({pennix::db::value(r, i, 0), pennix::db::value(r, i, 1),
                   pennix::db::value(r, i, 2), pennix::db::value(r, i, 3),
                   pennix::db::value(r, i, 4), std::stoi(pennix::db::value(r, i, 5)),
                   std::stoi(pennix::db::value(r, i, 6))});
  return out;
}

// Polls until `done` holds; the default bound only keeps a broken build from hanging the suite.
void wait_for(const std::string& what, const std::function<bool()>& done,
              std::chrono::milliseconds bound = std::chrono::seconds(120)) {
  // Measured on the steady clock, so a change of the system time neither shortens nor lengthens
  // the wait.
  const auto give_up = std::chrono::steady_clock::now() + bound;
  // The condition is tried before the first sleep, so one that already holds costs no waiting. It
  // is also tried before the deadline is looked at.
  while (!done()) {
    // Marks the test as failed but returns only from this function, so the caller's next lines
    // still run and must cope with a condition that was not met.
    if (std::chrono::steady_clock::now() > give_up) FAIL() << "gave up waiting for " << what;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Finished means no longer pending, which includes failed and dropped rows, so callers that need a
// delivery check the state themselves. The count is a minimum: more rows than that also end the
// wait.
void wait_all_finished(pennix::db::Connection& db, const std::string& user_id, size_t count) {
  wait_for(std::to_string(count) + " finished outbox rows", [&] {
    auto rows = outbox(db, user_id);
    // Without this, an empty or half-filled outbox would pass as finished, as it has no pending
    // row.
    if (rows.size() < count) return false;
    for (auto& r : rows)
      if (r.state == "pending") return false;
    return true;
  });
}

// Needs ordered_json, which keeps the members as they stood in the text. Plain json sorts them by
// name and would hide a change in their order.
std::vector<std::string> keys(const ordered_json& o) {
  std::vector<std::string> out;
  for (auto& [k, v] : o.items()) out.push_back(k);
  return out;
}

// ---- shared set-up --------------------------------------------------------------------------

std::unique_ptr<TestCertificate> g_cert;
// Shared by all delivery and refusal tests, so whatever one test sets for a path stays set for the
// tests after it.
std::unique_ptr<Receiver> g_receiver;

// Global environments are set up before the first test suite and torn down after the last. The
// suites below depend on that: they read the certificate's path when they start their backends.
class WebhookEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The certificate comes first because the receiver is built from it, and TearDown lets them go
    // in the opposite order.
    g_cert = std::make_unique<TestCertificate>();
    g_receiver = std::make_unique<Receiver>(*g_cert);
  }
  void TearDown() override {
    g_receiver.reset();
    g_cert.reset();
  }
};
// Registered while globals are initialised, hence before the tests run. GoogleTest takes ownership
// and deletes the object, so it is created with plain new and not freed here.
[[maybe_unused]] const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new WebhookEnvironment);

// A backend allowed to deliver to loopback and trusting the test certificate.
class WebhookDelivery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One backend serves the whole suite, so each test signs in under an address of its own and
    // looks only at that user's outbox rows. The retry base of 300 ms keeps the tests with failing
    // receivers short.
    backend_ = std::make_unique<BackendProcess>(
        std::vector<std::string>{"--webhook-allow-private", "--webhook-ca-file", g_cert->pem_path,
                                 "--webhook-retry-base-ms", "300", "--webhook-max-attempts", "8"});
  }
  // Stops the backend at the end of the suite, while the receiver it delivers to is still running.
  static void TearDownTestSuite() { backend_.reset(); }
  static std::unique_ptr<BackendProcess> backend_;
};
std::unique_ptr<BackendProcess> WebhookDelivery::backend_;

TEST_F(WebhookDelivery, AddEditAndDeleteReachTheReceiverWithTheDocumentedBody) {
  User u = sign_in(*backend_, "webhook-body@example.com");
  set_webhook(*backend_, u, g_receiver->base() + "/body");
  pennix::db::Connection db(conninfo(*backend_));

  // The row is what gets inserted and the edit is what gets patched onto it. Together they also
  // give the values each notification is expected to carry.
  struct Case {
    std::string name;
    json row, edit;
    bool hard_delete;
  };
  const std::string long_merchant(100, 'M');  // the longest a merchant may be
  // Between them the rows cover fields that are set, null, left out and empty, text outside ASCII,
  // whole and fractional amounts, and both ways to delete.
  const std::vector<Case> cases = {
      {"coffee in euros, soft delete",
       {{"amount", 12.5},
        {"currency", "EUR"},
        {"item", "Coffee"},
        {"category_id", "food"},
        {"merchant", "Starbucks"},
        {"note", nullptr},
        {"date", "2025-02-13"},
        {"wallet_id", "personal"}},
       {{"amount", 13.75}, {"note", "with cake"}},
       false},
      {"Arabic text and a long merchant in dirhams",
       {{"amount", 250},
        {"currency", "MAD"},
        {"item", "قهوة بالحليب"},
        {"category_id", "groceries"},
        {"merchant", long_merchant},
        {"note", "ملاحظة"},
        {"date", "2026-12-01"},
        {"wallet_id", "business"}},
       {{"item", "شاي"}, {"merchant", nullptr}},
       false},
      {"no category or wallet, removed for good",
       {{"amount", 0.01}, {"currency", "USD"}, {"item", ""}, {"date", "2026-01-31"}},
       {{"date", "2026-02-01"}, {"category_id", "other"}},
       true},
  };

  std::vector<std::string> ids;
  for (const auto& c : cases) {
    json row = c.row;
    // Added to a copy, since the user's id is known only after signing in. The original row stays
    // as the basis for the expected values below.
    row["user_id"] = u.id;
    const std::string id = add_expense(*backend_, u, row);
    ids.push_back(id);
    patch_expense(*backend_, u, id, c.edit);
    // Saving the same values again changes nothing a notification carries: no event.
    patch_expense(*backend_, u, id, c.edit);
    // Either way of deleting has to give the same expense.deleted event.
    if (c.hard_delete)
      hard_delete_expense(*backend_, u, id);
    else
      patch_expense(*backend_, u, id, {{"deleted_at", "2026-12-16T10:00:00Z"}});
  }
  // Three expenses with a creation, an edit and a deletion each make 9 events.
  wait_all_finished(db, u.id, 3 * cases.size());

  const auto got = g_receiver->answered_ok("/body");
  // Exactly 9: if the repeated edits were announced as well, there would be 12.
  ASSERT_EQ(got.size(), 3 * cases.size());
  // UTC with whole seconds, such as 2025-02-13T08:30:00Z. As regex_match has to cover the entire
  // string, fractions or an offset would fail.
  const std::regex iso_utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  const std::vector<std::string> top = {"event", "timestamp", "data"};
  const std::vector<std::string> members = {
      "id", "amount", "currency", "item", "category", "merchant", "note", "date", "wallet_id"};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::vector<ordered_json> events;
    // Sorts the requests by expense, keeping the order in which they were answered. That order is
    // then compared with created, updated, deleted.
    for (const auto& r : got) {
      ordered_json body = ordered_json::parse(r.body);
      if (body["data"]["id"] == ids[i]) {
        // The header has to name the same event as the body.
        EXPECT_EQ(r.event, body["event"]);
        events.push_back(body);
      }
    }
    ASSERT_EQ(events.size(), 3u);
    const std::vector<std::string> expected_events = {"expense.created", "expense.updated",
                                                      "expense.deleted"};
    // Follows the expense through its life. The edit is merged in at the second event and stays
    // for the third, so the coffee is expected with 12.5, then 13.75, then 13.75 again in the
    // deletion.
    json state = cases[i].row;
    for (size_t k = 0; k < 3; ++k) {
      const ordered_json& e = events[k];
      EXPECT_EQ(e["event"], expected_events[k]);
      EXPECT_EQ(keys(e), top);
      EXPECT_TRUE(std::regex_match(e["timestamp"].get<std::string>(), iso_utc)) << e["timestamp"];
      EXPECT_EQ(keys(e["data"]), members);
      // Replaces just the members named in the edit. A null in it becomes the new value and does
      // not remove the member, as with the merchant of the second case.
      if (k == 1) state.update(cases[i].edit);
      const ordered_json& d = e["data"];
      EXPECT_EQ(d["id"], ids[i]);
      EXPECT_TRUE(d["amount"].is_number()) << d["amount"];
      // Compared as doubles, since the rows hold both integers such as 250 and fractions such as
      // 12.5.
      EXPECT_DOUBLE_EQ(d["amount"].get<double>(), state["amount"].get<double>());
      EXPECT_EQ(d["currency"], state["currency"]);
      EXPECT_EQ(d["item"], state["item"]);
      // A field that was left out on insert is expected as null, the same as one set to null: the
      // notification always has the member. Here the column category_id is sent under the name
      // category.
      EXPECT_EQ(d["category"], state.value("category_id", json()));
      EXPECT_EQ(d["merchant"], state.value("merchant", json()));
      EXPECT_EQ(d["note"], state.value("note", json()));
      EXPECT_EQ(d["date"], state["date"]);
      EXPECT_EQ(d["wallet_id"], state.value("wallet_id", json()));
    }
  }
  // A set with this one entry means that no request so far, on any path, came with another content
  // type.
  EXPECT_EQ(g_receiver->content_types(), std::set<std::string>{"application/json; charset=utf-8"});

  // A user without an address leaves nothing to deliver.
  User quiet = sign_in(*backend_, "webhook-none@example.com");
  add_expense(*backend_, quiet,
              {{"user_id", quiet.id}, {"amount", 3}, {"currency", "USD"}, {"date", "2026-01-01"}});
  // No row at all is expected, rather than one that is stored and then dropped.
  EXPECT_TRUE(outbox(db, quiet.id).empty());
}

TEST_F(WebhookDelivery, ReceiverFailingTwiceGetsEachEventOnceInOrderAfterItRecovers) {
  User u = sign_in(*backend_, "webhook-flaky@example.com");
  set_webhook(*backend_, u, g_receiver->base() + "/flaky");
  // Set before the expense is written, as the first attempt may follow at once.
  g_receiver->fail_next("/flaky", 2);
  pennix::db::Connection db(conninfo(*backend_));

  const std::string id = add_expense(*backend_, u,
                                     {{"user_id", u.id},
                                      {"amount", 40},
                                      {"currency", "USD"},
                                      {"item", "Taxi"},
                                      {"date", "2026-03-03"}});
  patch_expense(*backend_, u, id, {{"amount", 45}});
  wait_all_finished(db, u.id, 2);

  const auto all = g_receiver->at("/flaky");
  // Four requests: the creation answered with 503, 503 and 200, then the update with 200.
  ASSERT_EQ(all.size(), 4u);
  // The update waited behind the failing creation: the first three requests are its attempts.
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(all[k].event, "expense.created");
    // Retries repeat the delivery id of the first attempt, which lets a receiver recognise them as
    // one notification.
    EXPECT_EQ(all[k].delivery, all[0].delivery);
  }
  EXPECT_EQ(all[0].status, 503);
  EXPECT_EQ(all[1].status, 503);
  const auto ok = g_receiver->answered_ok("/flaky");
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[0].event, "expense.created");
  EXPECT_EQ(ok[1].event, "expense.updated");
  // The body of the second event carries the amount after the edit, not the 40 of the creation.
  EXPECT_EQ(json::parse(ok[1].body)["data"]["amount"], 45);

  const auto rows = outbox(db, u.id);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].state, "delivered");
  // Two failed attempts and the successful one. The update, in contrast, was tried only once, so
  // waiting behind the creation did not count as an attempt.
  EXPECT_EQ(rows[0].attempts, 3);
  EXPECT_EQ(rows[1].state, "delivered");
  EXPECT_EQ(rows[1].attempts, 1);
}

TEST_F(WebhookDelivery, AnswersThatAreNotSuccessAreRetriedAndNeverFollowed) {
  User u = sign_in(*backend_, "webhook-answers@example.com");
  pennix::db::Connection db(conninfo(*backend_));
  g_receiver->redirect("/moved", "/moved-target");

  // The state says whether the delivery should have succeeded; the status is the one the outbox
  // should have kept from the attempt.
  struct Case {
    std::string path, state;
    int status;
  };
  // A redirect is a failed attempt (the target never hears of it); a large answer body is
  // read and dropped.
  for (const Case& c :
       std::vector<Case>{{"/moved", "pending", 302}, {"/big-answer", "delivered", 200}}) {
    SCOPED_TRACE(c.path);
    set_webhook(*backend_, u, g_receiver->base() + c.path);
    const std::string id = add_expense(
        *backend_, u,
        {{"user_id", u.id}, {"amount", 1}, {"currency", "USD"}, {"date", "2026-01-01"}});
    // Waits for the first attempt rather than for the end, because the redirected notification
    // keeps being retried.
    wait_for("an attempt", [&] {
      for (auto& r : outbox(db, u.id))
        if (r.expense_id == id) return r.attempts >= 1;
      return false;
    });
    for (auto& r : outbox(db, u.id)) {
      // The user's outbox also holds the row of the case before, which must not be judged by this
      // case's values.
      if (r.expense_id != id) continue;
      EXPECT_EQ(r.last_status, c.status);
      if (c.state == "pending") {
        // Only delivered is ruled out, because retries go on while the test reads: the row may
        // still be pending or may have used up its attempts.
        EXPECT_NE(r.state, "delivered");
      } else {
        EXPECT_EQ(r.state, c.state);
      }
    }
  }
  EXPECT_TRUE(g_receiver->at("/moved-target").empty());

  // Removing the address ends the retries: nobody is left to tell.
  set_webhook(*backend_, u, nullptr);
  // Two rows, one for each case. This returns only when the redirected one has left the pending
  // state.
  wait_all_finished(db, u.id, 2);
  for (auto& r : outbox(db, u.id))
    EXPECT_TRUE(r.state == "dropped" || r.state == "delivered") << r.state;
  EXPECT_TRUE(g_receiver->at("/moved-target").empty());
}

TEST_F(WebhookDelivery, StoppedBackendDeliversWhatWasPendingAfterItStartsAgain) {
  User u = sign_in(*backend_, "webhook-restart@example.com");
  set_webhook(*backend_, u, g_receiver->base() + "/restart");
  // Taken down before the expense exists, so that no attempt can succeed before the restart.
  g_receiver->set_down("/restart", true);
  std::string id;
  {
    // Lives only in this block, so it is closed before the restart; a new connection is opened
    // afterwards.
    pennix::db::Connection db(conninfo(*backend_));
    id = add_expense(
        *backend_, u,
        {{"user_id", u.id}, {"amount", 9.99}, {"currency", "EUR"}, {"date", "2026-05-05"}});
    wait_for("a failed attempt", [&] {
      auto rows = outbox(db, u.id);
      // The size is checked first because the row may not be there yet when the polling begins.
      return rows.size() == 1 && rows[0].attempts >= 1;
    });
  }
  backend_->restart();
  EXPECT_TRUE(g_receiver->answered_ok("/restart").empty());
  // Brought back only after the restart, so a successful delivery has to come from the restarted
  // backend working on the stored row.
  g_receiver->set_down("/restart", false);

  pennix::db::Connection db(conninfo(*backend_));
  wait_all_finished(db, u.id, 1);
  const auto ok = g_receiver->answered_ok("/restart");
  // The failed attempts are not in this list, so a single entry means the event was accepted once.
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].event, "expense.created");
  EXPECT_EQ(json::parse(ok[0].body)["data"]["id"], id);
  EXPECT_EQ(outbox(db, u.id)[0].state, "delivered");
}

TEST_F(WebhookDelivery, TwoBackendsOnOneDatabaseDeliverEachEventOnceAndInOrder) {
  // Runs on the first backend's database, so both take their work from the same outbox. As a local
  // object it is stopped when the test ends, while the suite's backend goes on.
  BackendProcess second({"--database-url", conninfo(*backend_), "--webhook-allow-private",
                         "--webhook-ca-file", g_cert->pem_path});
  User u = sign_in(*backend_, "webhook-shared@example.com");
  set_webhook(*backend_, u, g_receiver->base() + "/shared");
  pennix::db::Connection db(conninfo(*backend_));

  const int expenses = 12, edits = 3;
  std::vector<std::string> ids;
  for (int i = 0; i < expenses; ++i) {
    // Even expenses go through the first backend and odd ones through the second. The user signed
    // in at only one of them, and the access token is used with both.
    const BackendProcess& via = i % 2 ? second : *backend_;
    ids.push_back(add_expense(
        via, u, {{"user_id", u.id}, {"amount", 1}, {"currency", "USD"}, {"date", "2026-06-01"}}));
  }
  // Edits go in rounds, each setting a higher amount than the last: all expenses get 2, then 3,
  // then 4. With the 1 from the creation, the amount alone shows an event's place in the order.
  for (int e = 2; e <= edits + 1; ++e)
    for (int i = 0; i < expenses; ++i)
      patch_expense(i % 2 ? second : *backend_, u, ids[i], {{"amount", e}});
  // 12 expenses with one creation and 3 edits each make 48 events.
  wait_all_finished(db, u.id, expenses * (1 + edits));

  const auto ok = g_receiver->answered_ok("/shared");
  std::set<std::string> deliveries;
  // Inserting an id that is already in the set reports false. This runs before the count is
  // asserted, so a duplicate is named and not just seen as a wrong total.
  for (auto& r : ok) EXPECT_TRUE(deliveries.insert(r.delivery).second) << "twice: " << r.delivery;
  ASSERT_EQ(ok.size(), static_cast<size_t>(expenses * (1 + edits)));
  for (const auto& id : ids) {
    std::vector<int> amounts;
    for (auto& r : ok) {
      json b = json::parse(r.body);
      if (b["data"]["id"] == id) amounts.push_back(b["data"]["amount"]);
    }
    // Order is required within each expense only; events of different expenses may be mixed in any
    // way.
    EXPECT_EQ(amounts, (std::vector<int>{1, 2, 3, 4})) << id;
  }
}

// One user's receiver answers only after a long wait: it holds one delivery at a time (the
// per-user limit, counted across both backends' four threads), and another user's notification
// goes out meanwhile. Without the limit every thread would sit on the slow user's rows and the
// other user would wait for the receiver's 10 s.
TEST_F(WebhookDelivery, SlowReceiverDelaysOnlyItsOwner) {
  BackendProcess second({"--database-url", conninfo(*backend_), "--webhook-allow-private",
                         "--webhook-ca-file", g_cert->pem_path});
  User slow = sign_in(*backend_, "webhook-slow@example.com");
  User quick = sign_in(*backend_, "webhook-quick@example.com");
  set_webhook(*backend_, slow, g_receiver->base() + "/slow");
  set_webhook(*backend_, quick, g_receiver->base() + "/quick");
  pennix::db::Connection db(conninfo(*backend_));
  // Held before the first expense is added, so that the very first delivery already gets stuck.
  g_receiver->hold("/slow", true);
  // Lets the path go however the test ends, including an early return. It is declared after the
  // second backend and so destroyed before it, which means that backend is not stopped with a
  // request still hanging at the receiver.
  struct Release {
    ~Release() { g_receiver->hold("/slow", false); }
  } release;

  // Four expenses, so four rows any thread could take were it not for the limit.
  const int slow_rows = 4;
  for (int i = 0; i < slow_rows; ++i)
    add_expense(i % 2 ? second : *backend_, slow,
                {{"user_id", slow.id}, {"amount", i + 1}, {"currency", "USD"},
                 {"date", "2026-07-01"}});
  wait_for("the slow receiver to hold a delivery",
           [&] { return g_receiver->in_flight("/slow") >= 1; }, std::chrono::seconds(5));
  // Time for every idle thread of both backends to look for work (they look at least once a
  // second, and at once on a new row).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // One, although four rows are waiting and several threads were idle: the other three rows have
  // to stay untouched while the first is being delivered.
  EXPECT_EQ(g_receiver->in_flight("/slow"), 1);

  // Taken before the request, so the measured time includes writing the expense as well as
  // delivering it.
  const auto added = std::chrono::steady_clock::now();
  add_expense(second, quick,
              {{"user_id", quick.id}, {"amount", 7}, {"currency", "EUR"}, {"date", "2026-07-02"}});
  wait_for("the quick receiver's delivery",
           [&] { return g_receiver->answered_ok("/quick").size() == 1; }, std::chrono::seconds(4));
  // Well under the 10 s for which the receiver may hold the slow request, so a delivery that had
  // to wait for its end would be noticed.
  EXPECT_LT(std::chrono::steady_clock::now() - added, std::chrono::seconds(3));
  // Rules out that the quick delivery got through only because the slow one had already ended.
  EXPECT_EQ(g_receiver->in_flight("/slow"), 1) << "the slow delivery was still held";
  // Requests are recorded when they are answered, so an empty list shows that none of the slow
  // ones has been.
  EXPECT_TRUE(g_receiver->at("/slow").empty());
  wait_all_finished(db, quick.id, 1);

  // From here on the path answers at once, and the remaining rows go out one after another.
  g_receiver->hold("/slow", false);
  wait_all_finished(db, slow.id, slow_rows);
  EXPECT_EQ(g_receiver->answered_ok("/slow").size(), static_cast<size_t>(slow_rows));
  // The peak over the whole time the path was held, which would also show a second request too
  // brief for the two checks above.
  EXPECT_EQ(g_receiver->max_in_flight("/slow"), 1);
}

// The same backend without the private-address setting: every address that resolves to an
// inside or metadata address is refused before connecting, and http is never spoken.
class WebhookRefusal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Trusts the same certificate as the other suite, so a refused loopback address cannot be
    // explained by a failed TLS check.
    backend_ = std::make_unique<BackendProcess>(
        std::vector<std::string>{"--webhook-ca-file", g_cert->pem_path});
  }
  static void TearDownTestSuite() { backend_.reset(); }
  static std::unique_ptr<BackendProcess> backend_;
};
std::unique_ptr<BackendProcess> WebhookRefusal::backend_;

TEST_F(WebhookRefusal, InsideAddressesAreRefusedWithoutTheSetting) {
  User u = sign_in(*backend_, "webhook-refused@example.com");
  pennix::db::Connection db(conninfo(*backend_));
  const std::string port = std::to_string(g_receiver->port());
  struct Case {
    std::string url, error;
  };
  // The loopback cases name the live receiver, which trusts nothing but its certificate: were
  // the check missing, they would be delivered.
  const std::vector<Case> cases = {
      {"https://localhost:" + port + "/r1", "address not allowed (loopback)"},
      {"https://127.0.0.1:" + port + "/r2", "address not allowed (loopback)"},
      {"https://127.0.0.2:" + port + "/r3", "address not allowed (loopback)"},
      {"https://2130706433:" + port + "/r4", "address not allowed (loopback)"},
      {"https://0x7f.1:" + port + "/r5", "address not allowed (loopback)"},
      {"https://[::1]:" + port + "/r6", "address not allowed (loopback)"},
      {"https://[::ffff:127.0.0.1]:" + port + "/r7", "address not allowed (loopback)"},
      {"https://169.254.169.254/latest/meta-data/", "address not allowed (metadata)"},
      {"https://[::ffff:169.254.169.254]/", "address not allowed (metadata)"},
      {"https://[fd00:ec2::254]/", "address not allowed (metadata)"},
      {"https://169.254.10.1/", "address not allowed (link-local)"},
      {"https://10.1.2.3/", "address not allowed (private)"},
      {"https://192.168.0.10/", "address not allowed (private)"},
      {"https://[fd12:3456::1]/", "address not allowed (private)"},
      {"https://0.0.0.0:" + port + "/r8", "address not allowed (unspecified)"},
      {"https://198.18.0.1/", "address not allowed (benchmarking)"},
      {"https://192.0.2.10/", "address not allowed (documentation)"},
      {"https://[2001:db8::1]/", "address not allowed (documentation)"},
      {"https://192.0.0.8/", "address not allowed (special-purpose)"},
      {"https://[2001:0:4136:e378::1]/", "address not allowed (special-purpose)"},
      {"https://[64:ff9b:1::a00:1]/", "address not allowed (private)"},
      {"http://127.0.0.1:" + port + "/r9", "webhook address is not an https URL"},
      {"HTTP://localhost:" + port + "/r10", "webhook address is not an https URL"},
      {"ftp://127.0.0.1/", "webhook address is not an https URL"},
      {"https://", "webhook address is not an https URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Each case replaces the user's address, so the outcome is looked up by the id of the expense
    // added right after it.
    set_webhook(*backend_, u, c.url);
    const std::string id = add_expense(
        *backend_, u,
        {{"user_id", u.id}, {"amount", 5}, {"currency", "USD"}, {"date", "2026-01-01"}});
    // Filled in by the lambda. If the wait gives up, it keeps its empty defaults and the checks
    // below fail too.
    OutboxRow row;
    wait_for("the refusal", [&] {
      for (auto& r : outbox(db, u.id))
        if (r.expense_id == id && r.state != "pending") {
          row = r;
          return true;
        }
      return false;
    });
    // A refusal is final after a single attempt, unlike a 503 or a redirect, which are tried
    // again.
    EXPECT_EQ(row.state, "failed");
    EXPECT_EQ(row.last_error, c.error);
    EXPECT_EQ(row.attempts, 1);
  }
  // The paths r1 to r10 belong to the rows that point at the live receiver, including the two with
  // http; none of them may have received anything.
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(g_receiver->at("/r" + std::to_string(i)).empty()) << i;
}

// ---- address classes and retry waits as tables ----------------------------------------------

TEST(WebhookAddressPolicy, ClassifiesAddresses) {
  using pennix::webhooks::AddressClass;
  struct Case {
    std::string address;
    AddressClass expected;
  };
  const std::vector<Case> cases = {
      {"93.184.216.34", AddressClass::Public},
      {"8.8.8.8", AddressClass::Public},
      {"172.32.0.1", AddressClass::Public},
      {"100.128.0.1", AddressClass::Public},
      {"2606:4700::1111", AddressClass::Public},
      {"127.0.0.1", AddressClass::Loopback},
      {"127.255.255.254", AddressClass::Loopback},
      {"::1", AddressClass::Loopback},
      {"::ffff:127.0.0.1", AddressClass::Loopback},
      {"::127.0.0.1", AddressClass::Loopback},
      {"64:ff9b::7f00:1", AddressClass::Loopback},
      {"2002:7f00:1::", AddressClass::Loopback},
      {"10.0.0.1", AddressClass::Private},
      {"172.16.0.1", AddressClass::Private},
      {"172.31.255.255", AddressClass::Private},
      {"192.168.1.1", AddressClass::Private},
      {"100.64.0.1", AddressClass::Private},
      {"fc00::1", AddressClass::Private},
      {"fd12:3456::1", AddressClass::Private},
      {"fec0::1", AddressClass::Private},
      {"::ffff:10.0.0.1", AddressClass::Private},
      {"169.254.0.1", AddressClass::LinkLocal},
      {"fe80::1", AddressClass::LinkLocal},
      {"169.254.169.254", AddressClass::Metadata},
      {"::ffff:169.254.169.254", AddressClass::Metadata},
      {"64:ff9b::a9fe:a9fe", AddressClass::Metadata},
      {"fd00:ec2::254", AddressClass::Metadata},
      {"0.0.0.0", AddressClass::Unspecified},
      {"0.1.2.3", AddressClass::Unspecified},
      {"::", AddressClass::Unspecified},
      {"::ffff:0.0.0.0", AddressClass::Unspecified},
      {"224.0.0.1", AddressClass::Multicast},
      {"ff02::1", AddressClass::Multicast},
      {"240.0.0.1", AddressClass::Reserved},
      {"255.255.255.255", AddressClass::Reserved},
      {"::8.8.8.8", AddressClass::Reserved},
      {"::ffff:0:8.8.8.8", AddressClass::Reserved},
      {"4000::1", AddressClass::Reserved},
      {"192.0.2.1", AddressClass::Documentation},
      {"198.51.100.7", AddressClass::Documentation},
      {"203.0.113.255", AddressClass::Documentation},
      {"2001:db8::1", AddressClass::Documentation},
      {"3fff::1", AddressClass::Documentation},
      {"3fff:fff::1", AddressClass::Documentation},
      {"198.18.0.1", AddressClass::Benchmarking},
      {"198.19.255.255", AddressClass::Benchmarking},
      {"2001:2::1", AddressClass::Benchmarking},
      {"192.0.0.1", AddressClass::SpecialPurpose},
      {"192.0.0.170", AddressClass::SpecialPurpose},
      {"192.88.99.1", AddressClass::SpecialPurpose},
      {"::ffff:192.0.0.8", AddressClass::SpecialPurpose},
      {"100::1", AddressClass::SpecialPurpose},
      {"2001::1", AddressClass::SpecialPurpose},
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", AddressClass::SpecialPurpose},
      {"2001:10::1", AddressClass::SpecialPurpose},
      {"2001:20::1", AddressClass::SpecialPurpose},
      {"2001:1ff::1", AddressClass::SpecialPurpose},
      {"5f00::1", AddressClass::SpecialPurpose},
      {"64:ff9b:1::a00:1", AddressClass::Private},
      {"64:ff9b:1::a9fe:a9fe", AddressClass::Metadata},
      {"64:ff9b:1:a9fe:a9:fe00::", AddressClass::Metadata},
      {"100.100.100.200", AddressClass::Metadata},
      {"169.254.170.2", AddressClass::Metadata},
      {"fd00:ec2::23", AddressClass::Metadata},
      {"2002:c000:0201::", AddressClass::Documentation},
      {"2002:0808:0808::1", AddressClass::Public},
      {"64:ff9b::c633:6401", AddressClass::Documentation},
  };
  for (const auto& c : cases) {
    auto got = pennix::webhooks::classify_text(c.address);
    // Has to stop the test when there is no value, because the next line dereferences it.
    ASSERT_TRUE(got.has_value()) << c.address;
    // Compares the descriptions, so a failure prints words rather than enum values. One side is
    // made a std::string so that the contents are compared and not two pointers.
    EXPECT_EQ(pennix::webhooks::describe(*got), std::string(pennix::webhooks::describe(c.expected)))
        << c.address;
  }
  // A host name is not an address in text form, so there is no class for it.
  EXPECT_FALSE(pennix::webhooks::classify_text("localhost").has_value());
}

TEST(WebhookAddressPolicy, PrivateSettingOpensOnlyInsideNetworks) {
  using pennix::webhooks::AddressClass;
  using pennix::webhooks::delivery_allowed;
  // The expected answer without and with the private-address setting.
  struct Case {
    AddressClass c;
    bool without, with;
  };
  for (const Case& c : std::vector<Case>{{AddressClass::Public, true, true},
                                         {AddressClass::Loopback, false, true},
                                         {AddressClass::Private, false, true},
                                         {AddressClass::LinkLocal, false, true},
                                         {AddressClass::Metadata, false, false},
                                         {AddressClass::Unspecified, false, false},
                                         {AddressClass::Multicast, false, false},
                                         {AddressClass::Reserved, false, false},
                                         {AddressClass::Documentation, false, false},
                                         {AddressClass::Benchmarking, false, false},
                                         {AddressClass::SpecialPurpose, false, false}}) {
    EXPECT_EQ(delivery_allowed(c.c, false), c.without) << pennix::webhooks::describe(c.c);
    EXPECT_EQ(delivery_allowed(c.c, true), c.with) << pennix::webhooks::describe(c.c);
  }
}

// Every range of the IANA special-purpose registries that is not globally reachable is refused;
// the private setting opens loopback, private (with local-use NAT64) and link-local only.
TEST(WebhookAddressPolicy, AddressesAllowedOrRefused) {
  struct Case {
    std::string address;
    bool without, with;  // allowed without / with --webhook-allow-private
  };
  const std::vector<Case> cases = {
      // globally reachable
      {"93.184.216.34", true, true},
      {"1.1.1.1", true, true},
      {"100.63.255.255", true, true},
      {"100.128.0.0", true, true},
      {"172.15.255.255", true, true},
      {"172.32.0.0", true, true},
      {"192.0.1.255", true, true},
      {"192.0.3.0", true, true},
      {"192.88.98.255", true, true},
      {"192.169.0.1", true, true},
      {"198.17.255.255", true, true},
      {"198.20.0.0", true, true},
      {"198.51.99.255", true, true},
      {"203.0.112.255", true, true},
      {"223.255.255.255", true, true},
      {"2606:4700::1111", true, true},
      {"2a00:1450:4001::200e", true, true},
      {"2001:200::1", true, true},
      {"2001:4860:4860::8888", true, true},
      {"2001:db9::1", true, true},
      {"3ffe::1", true, true},
      {"3fff:1000::1", true, true},
      {"2002:0808:0808::", true, true},
      {"64:ff9b::808:808", true, true},
      {"::ffff:8.8.8.8", true, true},
      // inside networks: only with the setting
      {"10.0.0.1", false, true},
      {"100.64.0.1", false, true},
      {"100.127.255.255", false, true},
      {"127.0.0.1", false, true},
      {"169.254.1.1", false, true},
      {"172.16.0.1", false, true},
      {"192.168.0.1", false, true},
      {"::1", false, true},
      {"::ffff:10.0.0.1", false, true},
      {"64:ff9b::a00:1", false, true},
      {"64:ff9b:1::1", false, true},
      {"2002:0a00:0001::", false, true},
      {"fc00::1", false, true},
      {"fd00::1", false, true},
      {"fe80::1", false, true},
      {"fec0::1", false, true},
      // never
      {"0.0.0.0", false, false},
      {"0.255.255.255", false, false},
      {"169.254.169.254", false, false},
      {"100.100.100.200", false, false},
      {"192.0.0.0", false, false},
      {"192.0.0.255", false, false},
      {"192.0.2.0", false, false},
      {"192.88.99.0", false, false},
      {"198.18.0.0", false, false},
      {"198.19.255.255", false, false},
      {"198.51.100.1", false, false},
      {"203.0.113.1", false, false},
      {"224.0.0.1", false, false},
      {"239.255.255.250", false, false},
      {"240.0.0.1", false, false},
      {"255.255.255.255", false, false},
      {"::", false, false},
      {"::ffff:0:0", false, false},
      {"::ffff:198.18.0.1", false, false},
      {"::2", false, false},
      {"::8.8.8.8", false, false},
      {"64:ff9b::c000:201", false, false},
      {"64:ff9b::c612:1", false, false},
      {"64:ff9b:1::a9fe:a9fe", false, false},
      {"100::", false, false},
      {"100::ffff:ffff:ffff:ffff", false, false},
      {"2001::", false, false},
      {"2001:0:ffff::1", false, false},
      {"2001:1::1", false, false},
      {"2001:2::", false, false},
      {"2001:3::1", false, false},
      {"2001:10::1", false, false},
      {"2001:1f::1", false, false},
      {"2001:20::1", false, false},
      {"2001:2f::1", false, false},
      {"2001:1ff:ffff::1", false, false},
      {"2001:db8::", false, false},
      {"2001:db8:ffff::1", false, false},
      {"2002:c000:0201::", false, false},
      {"2002:c612::1", false, false},
      {"2002:e000::1", false, false},
      {"3fff::", false, false},
      {"3fff:fff:ffff::1", false, false},
      {"5f00::1", false, false},
      {"5f00:ffff::1", false, false},
      {"fd00:ec2::254", false, false},
      {"ff02::1", false, false},
      {"ff0e::1", false, false},
      {"4000::1", false, false},
      {"e000::1", false, false},
  };
  for (const auto& c : cases) {
    // Goes from text to class to decision, so unlike the two tables before, this one checks both
    // steps together.
    auto got = pennix::webhooks::classify_text(c.address);
    ASSERT_TRUE(got.has_value()) << c.address;
    // The class is printed with a failure, which shows whether the classification or the decision
    // is to blame.
    EXPECT_EQ(pennix::webhooks::delivery_allowed(*got, false), c.without)
        << c.address << " (" << pennix::webhooks::describe(*got) << ")";
    EXPECT_EQ(pennix::webhooks::delivery_allowed(*got, true), c.with)
        << c.address << " with the setting (" << pennix::webhooks::describe(*got) << ")";
  }
}

TEST(WebhookRetry, WaitDoublesUpToTheLongest) {
  pennix::webhooks::WorkerSettings s;
  // Sets only the two values the wait depends on; the other settings keep their defaults.
  s.retry_base_ms = 300;
  s.retry_max_ms = 5000;
  // The wait is 300 ms doubled once for each failure after the first: the fifth gives 300 * 16 =
  // 4800, and the sixth would give 9600 but is cut to 5000. For 40 failures plain doubling would
  // reach about 1.6e14, far beyond 32 bits, and the result must still be 5000.
  const std::vector<std::pair<int, long>> cases = {{1, 300},  {2, 600},  {3, 1200}, {4, 2400},
                                                   {5, 4800}, {6, 5000}, {40, 5000}};
  for (auto [failures, wait] : cases)
    EXPECT_EQ(pennix::webhooks::retry_delay_ms(s, failures), wait);
}

}  // namespace
