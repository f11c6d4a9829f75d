/*
 * Carries a refresh from download to database on a background thread and logs the outcome. Each
 * round opens a new connection, fetches and reads the answer, judges it against the rates loaded
 * under a table lock and upserts the accepted ones; a stage that fails ends the chain with a
 * Report holding the reason. Between rounds the thread waits on a condition variable. The
 * stopping_ flag links it all: it ends the loop, cuts the wait short and cancels a download in
 * flight.
 */
#include "rates/refresher.h"

#include <cstdio>
#include <iostream>

#include "db/pg.h"

namespace pennix::rates {

namespace {

// A later day's rate is never replaced by an earlier day's, whoever wrote it.
const char* kUpsertSql = R"SQL(
insert into public.exchange_rates (currency_code, rate_to_usd, as_of, updated_at)
values ($1, $2::numeric, $3::date, now())
on conflict (currency_code) do update
  set rate_to_usd = excluded.rate_to_usd, as_of = excluded.as_of, updated_at = now()
  where public.exchange_rates.as_of <= excluded.as_of
)SQL";

// Ten significant digits, as text for the numeric cast in the upsert: 1/1.0815 becomes
// 0.9246417013.
std::string numeric_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

Report apply_answer(db::Connection& conn, const Snapshot& answer, const std::string& today,
                    const Limits& limits) {
  Report report;
  report.as_of = answer.as_of;
  db::in_transaction(conn, [&](db::Connection& c) {
    // Backends sharing the database refresh one at a time; readers are not held up.
    c.exec("lock table public.exchange_rates in share row exclusive mode");
    std::map<std::string, StoredRate> stored;
    // Read only after the lock is taken, so the rates the policy compares with cannot change
    // before the upserts below.
    auto rows = c.exec(
        "select currency_code, rate_to_usd::float8::text, as_of::text from public.exchange_rates");
    for (int i = 0; i < PQntuples(rows.get()); ++i)
      stored[PQgetvalue(rows.get(), i, 0)] = {std::stod(PQgetvalue(rows.get(), i, 1)),
                                              PQgetvalue(rows.get(), i, 2)};
    std::set<std::string> catalogue;
    auto codes = c.exec("select code from public.currencies");
    for (int i = 0; i < PQntuples(codes.get()); ++i)
      catalogue.insert(PQgetvalue(codes.get(), i, 0));

    report.plan = plan_update(answer, stored, catalogue, today, limits);
    if (!report.plan.refusal.empty()) {
      // The plan stays in the report, ok stays false, and leaving here means no upsert has run.
      report.error = report.plan.refusal;
      return;
    }
    for (const auto& [code, rate] : report.plan.store) {
      // The policy adds USD without looking it up in the catalogue, so each code is checked again
      // here.
      if (!catalogue.count(code)) continue;
      auto r = c.exec(kUpsertSql, {code, numeric_text(rate), answer.as_of});
      // The count is 0 when the upsert's date condition left the row alone, so stored counts only
      // rows really written.
      report.stored += std::atoi(PQcmdTuples(r.get()));
    }
    report.ok = true;
  });
  return report;
}

Report apply_body(db::Connection& conn, std::string_view body, const std::string& today,
                  const Limits& limits) {
  auto read = read_answer(body, today);
  if (auto* why = std::get_if<std::string>(&read)) {
    Report r;
    r.error = *why;
    return r;
  }
  return apply_answer(conn, std::get<Snapshot>(read), today, limits);
}

Report refresh_from(db::Connection& conn, const std::string& url, const FetchOptions& options,
                    const std::atomic<bool>& cancel, const Limits& limits) {
  Fetched got = fetch(url, options, cancel);
  if (!got.body) {
    Report r;
    r.error = got.error;
    return r;
  }
  return apply_body(conn, *got.body, utc_today(), limits);
}

std::string describe(const Report& r, const std::string& url) {
  std::string out = "exchange rates from " + source_for_log(url) + ": ";
  if (!r.ok) {
    out += "not refreshed, the stored rates stay (" + r.error + ")";
    return out;
  }
  out += "dated " + r.as_of + ", " + std::to_string(r.stored) + " stored";
  if (r.plan.older) out += ", " + std::to_string(r.plan.older) + " already newer";
  if (!r.plan.refused.empty()) {
    out += ", refused:";
    for (const auto& [code, why] : r.plan.refused) out += " " + code + " " + why + ";";
    // Drops the semicolon after the last refused currency.
    out.pop_back();
  }
  return out;
}

Refresher::Refresher(std::string conninfo, RefresherSettings settings)
    : conninfo_(std::move(conninfo)), settings_(std::move(settings)) {}

// Destroying a std::thread that is still joinable would terminate the process, so the thread is
// stopped and joined first.
Refresher::~Refresher() {
  stop();
}

// stopping_ is not reset anywhere, so a start after stop would run no round.
void Refresher::start() {
  thread_ = std::thread([this] { run(); });
}

void Refresher::stop() {
  {
    // The flag changes under the mutex so that it cannot slip in between run's test of it and the
    // start of its wait; the notification would then be lost and stop would block until the wait
    // timed out.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Not joinable when start was never called or stop has already run, which makes a second call
  // harmless.
  if (thread_.joinable()) thread_.join();
}

void Refresher::run() {
  while (!stopping_) {
    Report report;
    // An exception leaving the thread's function would end the process, so a database failure
    // becomes a failed report and the next round comes after the retry delay.
    try {
      db::ConnectOptions options;
      options.statement_timeout_ms = 30000;
      db::Connection conn(conninfo_, options);
      report = refresh_from(conn, settings_.url, settings_.fetch, stopping_);
    } catch (const std::exception& e) {
      report = Report{};
      report.error = std::string("database: ") + e.what();
    }
    // A refresh cut short by stop is neither logged nor followed by a wait.
    if (stopping_) break;
    if (!settings_.quiet || !report.ok)
      std::cerr << "pennix-backend: " << describe(report, settings_.url) << std::endl;
    std::unique_lock lock(mu_);
    // The predicate is tested before sleeping and after each wake-up, so an earlier stop is seen
    // at once and a spurious wake-up does not start a round early.
    wake_.wait_for(lock, report.ok ? settings_.interval : settings_.retry,
                   [this] { return stopping_.load(); });
  }
}

}  // namespace pennix::rates
