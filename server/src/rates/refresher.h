// Keeps `exchange_rates` current from a rates source: once at start-up, then every day, and an
// hour after a refresh that failed. A refresh stores what the policy accepts, all in one
// transaction, with the day the source dates its rates from in `as_of`; every failure (the
// network, the source, the answer) leaves the stored rates as they were.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "rates/fetch.h"
#include "rates/policy.h"

namespace pennix::db {
class Connection;
}

namespace pennix::rates {

// The euro reference rates of the European Central Bank, published every working day.
inline constexpr const char* kDefaultSourceUrl =
    "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml";

struct Report {
  bool ok = false;    // the answer was read and judged (even if it changed nothing)
  std::string error;  // why nothing was stored: the fetch, the answer or the policy
  std::string as_of;  // the answer's day
  int stored = 0;     // rates written (USD included)
  Plan plan;          // what the policy decided, for the log
};

// Judges `answer` against the stored rates and writes the accepted ones, in one transaction.
Report apply_answer(db::Connection& conn, const Snapshot& answer, const std::string& today,
                    const Limits& limits = {});

// Reads `body` and applies it.
Report apply_body(db::Connection& conn, std::string_view body, const std::string& today,
                  const Limits& limits = {});

// Fetches `url` and applies the answer.
Report refresh_from(db::Connection& conn, const std::string& url, const FetchOptions& fetch,
                    const std::atomic<bool>& cancel, const Limits& limits = {});

// One line for the log; names the source by scheme and host only.
std::string describe(const Report& r, const std::string& url);

struct RefresherSettings {
  std::string url;  // http(s) address of the source
  std::chrono::milliseconds interval = std::chrono::hours(24);
  std::chrono::milliseconds retry = std::chrono::hours(1);
  FetchOptions fetch;
  bool quiet = false;
};

class Refresher {
 public:
  Refresher(std::string conninfo, RefresherSettings settings);
  ~Refresher();
  Refresher(const Refresher&) = delete;
  Refresher& operator=(const Refresher&) = delete;

  void start();
  // Stops the thread; a request in flight is abandoned and nothing of it is stored.
  void stop();

 private:
  void run();

  std::string conninfo_;
  RefresherSettings settings_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace pennix::rates
