// Exchange-rate refresh: the answer reader on its own, then the refresh against a real
// PostgreSQL (migrated as the backend migrates it) and a rates source served on loopback by
// the test, step after step, reading back what `exchange_rates` holds; last, a real backend
// refreshing from such a source at start-up.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "backend_process.h"
#include "db/cluster.h"
#include "db/migrations.h"
#include "db/pg.h"
#include "rates/answer.h"
#include "rates/fetch.h"
#include "rates/refresher.h"
#include "settings.h"
#include "test_certificate.h"

namespace fs = std::filesystem;
using pennix::rates::Snapshot;

namespace {

// Euro reference rates as a central bank publishes them (single quotes, namespaces and all).
std::string euro_xml(const std::string& day,
                     const std::vector<std::pair<std::string, std::string>>& rates) {
  // Rates are text and are kept as a list, so a caller can pass a bad number such as "1,5" or the
  // same currency twice. Nothing is escaped, so the values must not contain quotes or markup.
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
      "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">\n"
      "\t<gesmes:subject>Reference rates</gesmes:subject>\n"
      "\t<gesmes:Sender>\n\t\t<gesmes:name>European Central "
      "Bank</gesmes:name>\n\t</gesmes:Sender>\n"
      "\t<Cube>\n\t\t<Cube time='" +
      day + "'>\n";
  for (const auto& [code, rate] : rates)
    out += "\t\t\t<Cube currency='" + code + "' rate='" + rate + "'/>\n";
  out += "\t\t</Cube>\n\t</Cube>\n</gesmes:Envelope>\n";
  return out;
}

// ---- the reader -----------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string body;
  std::string error;  // a part of the refusal; empty: read
  // The day the rates are for. It stays empty in refused cases, where it is not looked at.
  std::string as_of;
  std::map<std::string, double> per_usd;  // expected rates (all of them)
};

TEST(RatesAnswer, ReadsBothFormatsAndRefusesWhatIsNotAnAnswer) {
  // The source quotes per euro, the reader returns per dollar, so each rate is divided by the USD
  // rate: EUR 1 / 1.25 = 0.8, JPY 200 / 1.25 = 160, GBP 0.8 / 1.25 = 0.64.
  const std::string good =
      euro_xml("2026-12-10", {{"USD", "1.25"}, {"JPY", "200"}, {"GBP", "0.8"}});
  // USD is not in any expected map, because the reader leaves it out even when the answer lists it
  // as 1. In the case of several days, the later day's own USD rate must be used: EUR 1 / 1.6 =
  // 0.625 and GBP 0.8 / 1.6 = 0.5, where the earlier day's rate of 2 would give 0.5 and 0.4.
  const std::vector<ReadCase> cases = {
      {"euro XML, converted to per dollar, EUR from the USD rate",
       good,
       "",
       "2026-12-10",
       {{"EUR", 0.8}, {"JPY", 160}, {"GBP", 0.64}}},
      {"byte-order mark and blanks first",
       "\xEF\xBB\xBF \n" + good,
       "",
       "2026-12-10",
       {{"EUR", 0.8}, {"JPY", 160}, {"GBP", 0.64}}},
      {"several days: the latest wins",
       "<Envelope><Cube><Cube time=\"2026-12-09\"><Cube currency=\"USD\" rate=\"2\"/></Cube>"
       "<Cube time=\"2026-12-11\"><Cube currency=\"USD\" rate=\"1.6\"/>"
       "<Cube currency=\"GBP\" rate=\"0.8\"/></Cube></Cube></Envelope>",
       "",
       "2026-12-11",
       {{"EUR", 0.625}, {"GBP", 0.5}}},
      {"JSON with date and rates",
       R"({"date":"2026-12-11","base":"USD","rates":{"EUR":0.92,"MAD":9.4,"USD":1}})",
       "",
       "2026-12-11",
       {{"EUR", 0.92}, {"MAD", 9.4}}},
      {"bare JSON map, dated today", R"({"EUR":0.92})", "", "2026-12-18", {{"EUR", 0.92}}},
      {"cut short", good.substr(0, good.size() / 2), "malformed XML", "", {}},
      {"cut inside a tag", good.substr(0, good.find("JPY")), "malformed XML", "", {}},
      {"empty", "", "empty answer", "", {}},
      {"blanks only", "  \n", "empty answer", "", {}},
      {"HTML page", "<html><body>Service unavailable</body></html>", "no dated Cube", "", {}},
      {"plain text", "EUR=0.92", "neither XML nor JSON", "", {}},
      {"document type with entities",
       "<!DOCTYPE x [<!ENTITY a \"b\">]>" + good,
       "document type",
       "",
       {}},
      {"no USD rate to convert with",
       euro_xml("2026-12-10", {{"JPY", "200"}}),
       "no USD rate",
       "",
       {}},
      {"a rate that is no number",
       euro_xml("2026-12-10", {{"USD", "1.2"}, {"JPY", "1,5"}}),
       "not a number",
       "",
       {}},
      {"a day that does not exist",
       euro_xml("2026-02-30", {{"USD", "1.2"}}),
       "not a YYYY-MM-DD",
       "",
       {}},
      {"two different rates for one currency",
       euro_xml("2026-12-10", {{"USD", "1.2"}, {"JPY", "200"}, {"JPY", "201"}}),
       "two different rates",
       "",
       {}},
      {"a rate outside any day",
       "<Cube><Cube currency='USD' rate='1.2'/></Cube>",
       "outside a dated Cube",
       "",
       {}},
      {"JSON cut short", R"({"date":"2026-12-11","rates":{"EUR":0.9)", "malformed JSON", "", {}},
      {"JSON of another base",
       R"({"date":"2026-12-11","base":"EUR","rates":{"USD":1.08}})",
       "base",
       "",
       {}},
      {"JSON whose USD is not 1",
       R"({"date":"2026-12-11","rates":{"USD":1.08,"GBP":0.85}})",
       "USD rate is not 1",
       "",
       {}},
      {"JSON rates as text",
       R"({"date":"2026-12-11","rates":{"EUR":"0.92"}})",
       "not a number",
       "",
       {}},
      {"JSON without a date", R"({"rates":{"EUR":0.92}})", "no \"date\"", "", {}},
      {"JSON with no rates", R"({"date":"2026-12-11","rates":{}})", "no rates", "", {}},
      {"JSON list", R"([["EUR",0.92]])", "neither XML nor JSON", "", {}},
      {"lower-case code", R"({"eur":0.92})", "not a currency code", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Today's date is passed in, not read from the clock, so the bare JSON map, which has no day
    // of its own, gets a fixed one to compare with.
    auto read = pennix::rates::read_answer(c.body, "2026-12-18");
    // The reader returns either a reason as text or a snapshot. Only a part of the reason is
    // compared, so its wording can grow without breaking the cases.
    if (!c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(read));
      EXPECT_NE(std::get<std::string>(read).find(c.error), std::string::npos)
          << std::get<std::string>(read);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Snapshot>(read)) << std::get<std::string>(read);
    const auto& s = std::get<Snapshot>(read);
    EXPECT_EQ(s.as_of, c.as_of);
    std::map<std::string, double> got(s.per_usd.begin(), s.per_usd.end());
    // The sizes are compared first so that a currency too many is noticed. One that is missing
    // then shows up below, where got[code] creates it as 0, far outside the tolerance.
    ASSERT_EQ(got.size(), c.per_usd.size());
    for (const auto& [code, rate] : c.per_usd) EXPECT_NEAR(got[code], rate, 1e-12) << code;
  }
}

// ---- the refresh against PostgreSQL and a source on loopback --------------------------------

// A rates source whose next answer the test sets.
class Source {
 public:
  Source() {
    server_.Get("/rates", [this](const httplib::Request&, httplib::Response& res) {
      // The handler runs on the server's threads while the test changes the answer, so both sides
      // take the lock. It is held through the delay as well: answer() and requests() wait until a
      // slow reply has been prepared.
      std::lock_guard lock(mu_);
      ++requests_;
      if (delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
      res.status = status_;
      res.set_content(body_, type_);
    });
    // Binding happens here and not in the thread, so the port is known before url() can be called.
    // The constructor then waits until the server runs, so the first request finds it listening.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop() makes the listening call return, and only then can the join finish. Destroying a thread
  // that was not joined would end the whole test program. A handler still in its delay holds this
  // up until it is done.
  ~Source() {
    server_.stop();
    thread_.join();
  }
  void answer(int status, std::string body, int delay_ms = 0) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
    delay_ms_ = delay_ms;
    // The type follows the first character of the body: "{" means JSON, anything else, an empty
    // body included, XML. It looks at body_ because the parameter has been moved from.
    type_ = !body_.empty() && body_[0] == '{' ? "application/json" : "text/xml";
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rates"; }
  // Cannot be const as url() is, because it locks the mutex, which is not mutable.
  int requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mu_;
  int port_ = 0, status_ = 200, delay_ms_ = 0, requests_ = 0;
  std::string body_, type_;
};

// The day is kept beside each rate because rows age separately: a currency the source leaves out
// keeps its old rate and its old day.
struct Held {
  double rate;
  std::string as_of;
  // Compares the doubles exactly, so a rate that comes from a division has to be rounded before it
  // is compared.
  bool operator==(const Held&) const = default;
};
// Lets the test library print the expected and actual tables in a readable form when they differ.
std::ostream& operator<<(std::ostream& os, const Held& h) {
  return os << h.rate << " as of " << h.as_of;
}

class RatesRefresh : public ::testing::Test {
 protected:
  // One migrated database serves the whole fixture, and changes to it carry over. The first test
  // expects the rates the migrations seed, so it has to run before any test that stores new ones;
  // the later tests compare with the table as they find it.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/pennix-rates-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    cluster_ = std::make_unique<pennix::db::Cluster>(root_, pennix::db::find_postgres_bin_dir());
    cluster_->start();
    pennix::db::Connection conn(cluster_->conninfo());
    pennix::db::migrate(conn, PENNIX_MIGRATIONS_DIR);
  }
  static void TearDownTestSuite() {
    // The server is let go before its folder is deleted, so that its files do not disappear while
    // it is running.
    cluster_.reset();
    fs::remove_all(root_);
  }

  // Reads only the six currencies that the steps talk about; other rows of the catalogue do not
  // enter the comparison. The values are copied out of the result before it is freed.
  static std::map<std::string, Held> held(pennix::db::Connection& conn) {
    std::map<std::string, Held> out;
    auto r = conn.exec(
        "select currency_code, rate_to_usd::float8::text, as_of::text from public.exchange_rates "
        "where currency_code in ('USD','EUR','GBP','JPY','CHF','MAD')");
    for (int i = 0; i < PQntuples(r.get()); ++i)
      out[PQgetvalue(r.get(), i, 0)] = {std::stod(PQgetvalue(r.get(), i, 1)),
                                        PQgetvalue(r.get(), i, 2)};
    return out;
  }

  static inline std::string root_;
  static inline std::unique_ptr<pennix::db::Cluster> cluster_;
};

struct Step {
  const char* name;
  int status;
  std::string body;
  // True does not mean that a row changed: an answer for an older day is accepted and leaves the
  // table as it was.
  bool stored;                        // the refresh succeeded (an answer judged and applied)
  std::string error;                  // a part of the reason when it did not
  std::map<std::string, Held> after;  // what the table holds afterwards (only the rows listed)
};

TEST_F(RatesRefresh, KeepsTheLastGoodRatesWhateverTheSourceAnswers) {
  Source source;
  pennix::db::Connection conn(cluster_->conninfo());
  // The sample snapshot the migrations seed, as a reference for the steps.
  ASSERT_EQ(held(conn), (std::map<std::string, Held>{{"USD", {1, "2026-12-01"}},
                                                     {"EUR", {0.86, "2026-12-01"}},
                                                     {"GBP", {0.75, "2026-12-01"}},
                                                     {"JPY", {155, "2026-12-01"}},
                                                     {"CHF", {0.8, "2026-12-01"}},
                                                     {"MAD", {9.25, "2026-12-01"}}}));
  // The rates are chosen so that dividing by 1.25 gives short decimals, for example CHF 1.0625 /
  // 1.25 = 0.85.
  const std::string good_xml = euro_xml(
      "2026-12-10",
      {{"USD", "1.25"}, {"JPY", "200"}, {"GBP", "1"}, {"CHF", "1.0625"}, {"XAU", "0.0005"}});
  // After the good XML answer: per dollar, EUR 1/1.25, JPY 200/1.25, GBP 1/1.25, CHF 1.0625/1.25;
  // MAD is not published by the source and keeps its rate and its day; XAU is no catalogue code.
  const std::map<std::string, Held> after_xml = {
      {"USD", {1, "2026-12-10"}},   {"EUR", {0.8, "2026-12-10"}},  {"GBP", {0.8, "2026-12-10"}},
      {"JPY", {160, "2026-12-10"}}, {"CHF", {0.85, "2026-12-10"}}, {"MAD", {9.25, "2026-12-01"}}};
  // USD takes the new day although the answer does not list it. GBP and CHF are missing from the
  // answer as well, but they keep both their rate and the day before.
  const std::map<std::string, Held> after_json = {
      {"USD", {1, "2026-12-11"}},   {"EUR", {0.92, "2026-12-11"}}, {"GBP", {0.8, "2026-12-10"}},
      {"JPY", {150, "2026-12-11"}}, {"CHF", {0.85, "2026-12-10"}}, {"MAD", {9.4, "2026-12-11"}}};
  // MAD is the refused one: 940 against the stored 9.4 is a jump of 100 times, so it keeps 9.4 and
  // its earlier day while the other currencies move on.
  const std::map<std::string, Held> after_one_refused = {
      {"USD", {1, "2026-12-12"}},   {"EUR", {0.93, "2026-12-12"}}, {"GBP", {0.81, "2026-12-12"}},
      {"JPY", {151, "2026-12-12"}}, {"CHF", {0.86, "2026-12-12"}}, {"MAD", {9.4, "2026-12-11"}}};
  // An answer with GBP alone moves GBP, and the day of USD along with it; every other row stays as
  // it was.
  auto after_partial = after_one_refused;
  after_partial["GBP"] = {0.82, "2026-12-13"};
  after_partial["USD"] = {1, "2026-12-13"};
  // The 1,048,576 blanks stand where JSON allows them, so the text is well formed and its size is
  // the only reason to refuse it.
  const std::string too_large =
      R"({"date":"2026-12-14","rates":{"EUR":0.9)" + std::string(1 << 20, ' ') + "}}";

  // Each step starts from the table the one before it left, so moving or adding a step changes
  // what the later ones must expect. In the step on the wrong basis, EUR 1.087 is near the stored
  // 0.92, but JPY is off by about 22,000 times and MAD by about 89, and nothing is stored, not
  // even EUR. With a single bad rate among five, the other four are stored.
  const std::vector<Step> steps = {
      {"good XML answer", 200, good_xml, true, "", after_xml},
      {"good JSON answer; GBP and CHF left out keep theirs", 200,
       R"({"date":"2026-12-11","rates":{"EUR":0.92,"MAD":9.4,"JPY":150}})", true, "", after_json},
      {"malformed XML (cut short)", 200, good_xml.substr(0, 300), false, "malformed XML",
       after_json},
      {"empty body", 200, "", false, "empty answer", after_json},
      {"HTTP 500, whatever its body", 500, good_xml, false, "HTTP status 500", after_json},
      {"HTTP 404", 404, "not here", false, "HTTP status 404", after_json},
      {"every rate absurd: 0, negative, 1e9, a x100 jump", 200,
       R"({"date":"2026-12-12","rates":{"EUR":0,"GBP":-1,"JPY":1e9,"MAD":940}})", false,
       "every rate of the answer was refused", after_json},
      {"not a number, infinite, zero in XML", 200,
       euro_xml("2026-12-12", {{"USD", "1.1"}, {"GBP", "inf"}, {"JPY", "nan"}, {"CHF", "0"}}),
       false, "rates were refused", after_json},
      {"rates on the wrong basis (per euro given as per dollar)", 200,
       R"({"date":"2026-12-12","rates":{"EUR":1.087,"GBP":1.25,"JPY":0.0067,"MAD":0.106,"CHF":1.176}})",
       false, "rates were refused", after_json},
      {"one x100 jump among good rates: only that currency keeps its rate", 200,
       R"({"date":"2026-12-12","rates":{"EUR":0.93,"GBP":0.81,"JPY":151,"CHF":0.86,"MAD":940}})",
       true, "", after_one_refused},
      {"partial answer: one currency", 200, R"({"date":"2026-12-13","rates":{"GBP":0.82}})", true,
       "", after_partial},
      {"an older day's answer moves nothing back", 200, good_xml, true, "", after_partial},
      {"an answer dated next year", 200, R"({"date":"2099-01-01","rates":{"EUR":0.9}})", false,
       "after today", after_partial},
      {"only currencies the catalogue does not have", 200,
       R"({"date":"2026-12-14","rates":{"XAU":0.0005}})", false, "catalogue", after_partial},
      {"larger than the cap", 200, too_large, false, "larger than", after_partial},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    source.answer(step.status, step.body);
    std::atomic<bool> cancel{false};
    // The empty braces take the default fetch options, and the cancel flag stays false throughout,
    // so a failure here comes from the answer and not from a cancelled fetch.
    auto report = pennix::rates::refresh_from(conn, source.url(), {}, cancel);
    EXPECT_EQ(report.ok, step.stored) << pennix::rates::describe(report, source.url());
    if (!step.stored) {
      EXPECT_NE(report.error.find(step.error), std::string::npos) << report.error;
    }
    auto now = held(conn);
    // Nine decimals are enough to remove what division and the conversion to double leave behind,
    // so that the exact comparison of Held can be used.
    for (auto& [code, h] : now) h.rate = std::round(h.rate * 1e9) / 1e9;
    EXPECT_EQ(now, step.after);
  }
  // One request for each step: a failed fetch, such as the HTTP 500, is reported and not tried
  // again within the same call.
  EXPECT_EQ(source.requests(), static_cast<int>(steps.size()));
}

TEST_F(RatesRefresh, ASlowOrUnreachableSourceFailsQuicklyAndStoresNothing) {
  pennix::db::Connection conn(cluster_->conninfo());
  const auto before = held(conn);
  Source source;
  // The day is later than any stored so far and the rate is a plausible one, so if the late answer
  // were stored after all, the comparison at the end would show it.
  source.answer(200, R"({"date":"2026-12-15","rates":{"EUR":0.9}})", 1500);
  pennix::rates::FetchOptions quick;
  quick.total_timeout_ms = 300;
  std::atomic<bool> cancel{false};
  auto t0 = std::chrono::steady_clock::now();
  auto slow = pennix::rates::refresh_from(conn, source.url(), quick, cancel);
  EXPECT_FALSE(slow.ok);
  // The first letter is left out so that both "Timeout" and "timeout" match.
  EXPECT_NE(slow.error.find("imeout"), std::string::npos) << slow.error;
  // The source answers after 1500 ms and the limit is 300 ms. Returning within 1400 ms shows that
  // the call gave up by itself and did not wait for the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1400));

  // A closed port: nothing listens on the source's port once it is gone.
  std::string closed;
  {
    // The inner block gives a port that was free a moment ago and is closed again once the source
    // is destroyed, while its address is kept for the next call.
    Source gone;
    closed = gone.url();
  }
  auto refused = pennix::rates::refresh_from(conn, closed, quick, cancel);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
  // One comparison covers both failures, the slow source and the closed port.
  EXPECT_EQ(held(conn), before);
  // The log line names the source by scheme and host only: a key in the address stays out.
  EXPECT_EQ(pennix::rates::describe(refused, "https://rates.example/latest?key=SECRET123")
                .find("SECRET123"),
            std::string::npos);
}

TEST_F(RatesRefresh, TheDatabaseRefusesRatesNoCurrencyHas) {
  pennix::db::Connection conn(cluster_->conninfo());
  // The last two values are positive, so the table must have a lower and an upper bound and not
  // only a check for more than zero. A failed update changes nothing, so the tests that follow
  // find the table untouched.
  for (const char* rate : {"0", "-1", "0.0001", "1e9"}) {
    SCOPED_TRACE(rate);
    EXPECT_THROW(conn.exec("update public.exchange_rates set rate_to_usd = $1::numeric where "
                           "currency_code = 'EUR'",
                           {std::string(rate)}),
                 pennix::db::PgError);
  }
}

TEST_F(RatesRefresh, AnHttpsSourceMustShowACertificateTheBackendTrusts) {
  pennix::testing::TestCertificate cert;
  // The plain HTTP source that the redirect points to. It offers 0.9 where the https one offers
  // 0.83, so the stored rate tells which of them was read.
  Source plain;
  plain.answer(200, R"({"date":"2026-12-15","rates":{"GBP":0.9}})");
  httplib::SSLServer server(cert.cert, cert.key);
  server.Get("/rates", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"date":"2026-12-15","rates":{"GBP":0.83}})", "application/json");
  });
  server.Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", plain.url());
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  // From here until the join, the checks must not leave the function early: a fatal one would
  // destroy a thread that is still running and end the program. EXPECT records a failure and goes
  // on.
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string base = "https://127.0.0.1:" + std::to_string(port);

  pennix::db::Connection conn(cluster_->conninfo());
  const auto before = held(conn);
  std::atomic<bool> cancel{false};
  // The two differ only in the certificate file, so the refusal and the later success at the same
  // address come down to trust alone.
  pennix::rates::FetchOptions system_trust, test_trust;
  test_trust.ca_file = cert.pem_path;
  // Not signed by anyone the system trusts: refused, nothing stored.
  auto untrusted = pennix::rates::refresh_from(conn, base + "/rates", system_trust, cancel);
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;
  EXPECT_EQ(held(conn), before);
  // A source that moves its file off https is not followed.
  auto moved = pennix::rates::refresh_from(conn, base + "/moved", test_trust, cancel);
  EXPECT_FALSE(moved.ok);
  EXPECT_NE(moved.error.find("protocol"), std::string::npos) << moved.error;
  // The refusal has to come before the plain source is contacted: not even one request may reach
  // it.
  EXPECT_EQ(plain.requests(), 0);
  EXPECT_EQ(held(conn), before);
  // Trusted: stored.
  auto trusted = pennix::rates::refresh_from(conn, base + "/rates", test_trust, cancel);
  EXPECT_TRUE(trusted.ok) << trusted.error;
  // The day has to be later than the 2026-12-13 that the steps above leave for GBP. An answer for
  // an older day would be accepted as well, but the row would not move.
  EXPECT_EQ(held(conn).at("GBP"), (Held{0.83, "2026-12-15"}));
  server.stop();
  thread.join();
}

// ---- settings and the backend itself --------------------------------------------------------

TEST(RatesSettings, SourceOption) {
  struct Case {
    std::vector<std::string> args;
    std::string url;  // expected setting; empty: refused
  };
  const std::vector<Case> cases = {
      {{}, pennix::rates::kDefaultSourceUrl},
      {{"--rates-url", "none"}, "none"},
      {{"--rates-url", "http://127.0.0.1:8080/rates.json"}, "http://127.0.0.1:8080/rates.json"},
      {{"--rates-url", "ftp://example.org/rates.xml"}, ""},
      {{"--rates-url", "rates.xml"}, ""},
      {{"--rates-url", ""}, ""},
  };
  for (const auto& c : cases) {
    // The data folder and the key are given in every case, so that a refusal can only be about the
    // rates option.
    std::vector<std::string> all = {"pennix-backend", "--data", "/tmp/unused", "--publishable-key",
                                    "k"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    // These pointers go into the strings of `all`, which must not grow or be changed once they are
    // taken.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    auto parsed = pennix::parse_settings(static_cast<int>(argv.size()), argv.data());
    if (c.url.empty()) {
      // Reading the last argument is allowed here because the cases with an empty expected address
      // all pass arguments. The case without arguments expects the default address and takes the
      // other branch.
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.args.back();
      EXPECT_NE(std::get<std::string>(parsed).find("--rates-url"), std::string::npos);
    } else {
      ASSERT_TRUE(std::holds_alternative<pennix::Settings>(parsed))
          << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<pennix::Settings>(parsed).rates_url, c.url);
    }
  }
}

TEST(RatesBackend, RefreshesAtStartUpFromItsSource) {
  Source source;
  // The answer is set before the backend starts, since the fetch takes place at start-up.
  source.answer(200, R"({"date":"2026-12-16","rates":{"EUR":0.95,"MAD":9.5}})");
  pennix::testing::BackendProcess backend({"--rates-url", source.url()});
  pennix::db::Connection conn("host=" + backend.data_dir() +
                              "/pg port=5432 user=postgres dbname=postgres");
  std::string eur;
  // The backend can be ready before its refresh is done, so the row may still show the seeded rate
  // at first. The loop asks the database up to 100 times, 100 ms apart, about ten seconds in all.
  for (int i = 0; i < 100 && eur != "0.95 2026-12-16"; ++i) {
    // Rate and day are joined into one text, so the loop ends only when both are the new ones.
    auto r = conn.exec(
        "select rate_to_usd::text || ' ' || as_of::text from public.exchange_rates where "
        "currency_code = 'EUR'");
    eur = PQgetvalue(r.get(), 0, 0);
    if (eur != "0.95 2026-12-16") std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(eur, "0.95 2026-12-16");
  // The loop repeats only the database query, so a second request here would mean that the backend
  // fetched twice.
  EXPECT_EQ(source.requests(), 1);
}

}  // namespace
