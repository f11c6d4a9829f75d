#include "webhooks/outbox_worker.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <set>

#include "db/pg.h"

namespace pennix::webhooks {

namespace {

// The rows that may be delivered now, oldest first: due, with no older pending row of the same
// expense, and among the first `per_user` ($1) such rows of their owner (a row in flight is
// still pending and due, so it counts: a user whose slots are all taken offers only rows whose
// slot attempt fails, and never hides other users' rows behind a long backlog). Read without
// locks; each is then claimed on its own.
const char* kCandidatesSql = R"SQL(
select id, user_id::text from (
  select o.id, o.user_id, row_number() over (partition by o.user_id order by o.id) as nth
  from webhooks.outbox o
  where o.state = 'pending' and o.next_attempt_at <= clock_timestamp()
    and not exists (select 1 from webhooks.outbox p
                    where p.state = 'pending' and p.expense_id = o.expense_id and p.id < o.id)
) c
where nth <= $1::int
order by id
limit 100
)SQL";

// One of the owner's delivery slots: a transaction-level advisory lock (the two-key form, so
// it cannot meet the single-key locks taken elsewhere) on (kSlotKey + slot, the user id's
// hash). Two users whose ids share a hash share their slots, which only delays.
constexpr int kSlotKey = 4242100;
const char* kSlotSql = "select pg_try_advisory_xact_lock($1::int, hashtext($2::text))";

// The candidate itself, checked again under this statement's snapshot and locked.
const char* kClaimSql = R"SQL(
select o.id, o.event, o.payload::text, o.attempts, s.webhook_url
from webhooks.outbox o
left join public.settings s on s.user_id = o.user_id
where o.id = $1::bigint and o.state = 'pending' and o.next_attempt_at <= clock_timestamp()
  and not exists (select 1 from webhooks.outbox p
                  where p.state = 'pending' and p.expense_id = o.expense_id and p.id < o.id)
for update of o skip locked
)SQL";

const char* kFinishSql = R"SQL(
update webhooks.outbox
set state = $2, attempts = attempts + $3::int, last_status = nullif($4::int, 0),
    last_error = $5, finished_at = clock_timestamp()
where id = $1::bigint
)SQL";

const char* kRetrySql = R"SQL(
update webhooks.outbox
set attempts = attempts + 1, last_status = nullif($2::int, 0), last_error = $3,
    next_attempt_at = clock_timestamp() + make_interval(secs => $4::double precision / 1000)
where id = $1::bigint
)SQL";

const char* kPruneSql = R"SQL(
delete from webhooks.outbox
where state <> 'pending' and finished_at < now() - interval '7 days'
)SQL";

constexpr int kIdleWaitMs = 1000;
constexpr int kErrorWaitMs = 2000;
constexpr auto kPruneEvery = std::chrono::hours(1);

}  // namespace

long retry_delay_ms(const WorkerSettings& s, int failed_attempts) {
  long delay = s.retry_base_ms;
  for (int i = 1; i < failed_attempts && delay < s.retry_max_ms; ++i) delay *= 2;
  return delay < s.retry_max_ms ? delay : s.retry_max_ms;
}

OutboxWorker::OutboxWorker(std::string conninfo, WorkerSettings settings)
    : conninfo_(std::move(conninfo)), settings_(std::move(settings)) {}

OutboxWorker::~OutboxWorker() {
  stop();
}

void OutboxWorker::start() {
  global_init();
  for (int i = 0; i < settings_.threads; ++i) threads_.emplace_back([this, i] { run(i); });
}

void OutboxWorker::stop() {
  stopping_ = true;
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void OutboxWorker::pause(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_ && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void OutboxWorker::run(int index) {
  std::unique_ptr<db::Connection> conn;
  auto last_prune = std::chrono::steady_clock::now() - kPruneEvery;
  while (!stopping_) {
    try {
      if (!conn || !conn->ok()) {
        conn.reset();
        conn = std::make_unique<db::Connection>(conninfo_);
        conn->exec("listen webhooks_outbox");
      }
      if (index == 0 && std::chrono::steady_clock::now() - last_prune >= kPruneEvery) {
        conn->exec(kPruneSql);
        last_prune = std::chrono::steady_clock::now();
      }
      if (deliver_one(*conn)) continue;
      // Nothing due: sleep until a new row is announced, or look again for retries coming due.
      for (int waited = 0; waited < kIdleWaitMs && !stopping_; waited += 200)
        if (conn->wait_for_notification(200)) break;
    } catch (const std::exception& e) {
      if (!settings_.quiet) std::cerr << "pennix-backend: webhook delivery: " << e.what() << "\n";
      if (conn && conn->ok()) {
        try {
          conn->exec("ROLLBACK");
        } catch (...) {
        }
      }
      pause(kErrorWaitMs);
    } catch (...) {
      pause(kErrorWaitMs);
    }
  }
}

bool OutboxWorker::deliver_one(db::Connection& conn) {
  conn.exec("BEGIN");
  const db::Result candidates = conn.exec(kCandidatesSql, {std::to_string(settings_.per_user)});
  db::Result row;
  std::set<std::string> busy;  // users whose slots are all taken
  for (int i = 0; i < db::rows(candidates) && !row; ++i) {
    const std::string candidate = db::value(candidates, i, 0);
    const std::string user = db::value(candidates, i, 1);
    if (busy.count(user)) continue;
    // Rolling back to the savepoint gives the slot back when the row was taken meanwhile:
    // a slot is held only together with a row.
    conn.exec("SAVEPOINT claim");
    bool slot = false;
    for (int k = 0; k < settings_.per_user && !slot; ++k)
      slot = db::value(conn.exec(kSlotSql, {std::to_string(kSlotKey + k), user}), 0, 0) == "t";
    if (!slot) {
      busy.insert(user);
      conn.exec("ROLLBACK TO SAVEPOINT claim");
      continue;
    }
    db::Result claimed = conn.exec(kClaimSql, {candidate});
    if (db::rows(claimed) == 0) {
      conn.exec("ROLLBACK TO SAVEPOINT claim");
      continue;
    }
    conn.exec("RELEASE SAVEPOINT claim");
    row = std::move(claimed);
  }
  if (!row) {
    conn.exec("COMMIT");
    return false;
  }
  const std::string id = db::value(row, 0, 0);
  const std::string event = db::value(row, 0, 1);
  const std::string payload = db::value(row, 0, 2);
  const int attempts = std::stoi(db::value(row, 0, 3));
  const std::string url = db::value(row, 0, 4);

  if (url.empty()) {
    // The user removed the address after the change: there is nobody to tell.
    conn.exec(kFinishSql, {id, "dropped", "0", "0", "no webhook address"});
    conn.exec("COMMIT");
    return true;
  }
  const AttemptResult r =
      post_json(url, payload,
                {"Content-Type: application/json; charset=utf-8", "X-Pennix-Event: " + event,
                 "X-Pennix-Delivery: " + id, "Expect:"},
                settings_.delivery, stopping_);
  const std::string status = std::to_string(r.status);
  switch (r.outcome) {
    case Outcome::Cancelled:
      conn.exec("ROLLBACK");
      return false;
    case Outcome::Delivered:
      conn.exec(kFinishSql, {id, "delivered", "1", status, std::nullopt});
      break;
    case Outcome::Refused:
      conn.exec(kFinishSql, {id, "failed", "1", status, r.error});
      break;
    case Outcome::Failed:
      if (attempts + 1 >= settings_.max_attempts)
        conn.exec(kFinishSql, {id, "failed", "1", status, r.error});
      else
        conn.exec(kRetrySql,
                  {id, status, r.error, std::to_string(retry_delay_ms(settings_, attempts + 1))});
      break;
  }
  conn.exec("COMMIT");
  return true;
}

}  // namespace pennix::webhooks
