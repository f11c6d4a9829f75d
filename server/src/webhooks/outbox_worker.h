// Delivers the expense notifications the database records in webhooks.outbox. Each delivery
// thread claims the oldest due row with FOR UPDATE SKIP LOCKED and holds it while posting, so
// any number of threads and backends on one database send each row once at a time; a row is
// taken only when no older row of the same expense is still pending, so one expense's
// notifications arrive in the order they happened. A row is also taken only together with one
// of its owner's `per_user` delivery slots, transaction-level advisory locks keyed by the user
// id and held as long as the row: one user's slow receiver holds at most that many threads
// (on all backends together), the others go on delivering other users' rows. A row stays pending until it is delivered,
// refused or out of attempts: a backend that stops (or dies) mid-delivery leaves it for the
// next one, which makes delivery at-least-once.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "webhooks/delivery.h"

namespace pennix::db {
class Connection;
}

namespace pennix::webhooks {

struct WorkerSettings {
  int threads = 2;
  // Deliveries of one user (outbox.user_id) in flight at once, counted across every thread of
  // every backend on the database: a user whose receiver is slow holds at most this many
  // threads, and other users' notifications go out meanwhile.
  int per_user = 1;
  int max_attempts = 10;
  long retry_base_ms = 2000;  // the wait after the first failed attempt; doubles after each
  long retry_max_ms = 15 * 60 * 1000;  // longest wait between two attempts
  DeliveryOptions delivery;
  bool quiet = false;
};

// The wait before attempt `failed_attempts + 1`, after `failed_attempts` (>= 1) failures.
long retry_delay_ms(const WorkerSettings& s, int failed_attempts);

class OutboxWorker {
 public:
  OutboxWorker(std::string conninfo, WorkerSettings settings);
  ~OutboxWorker();
  OutboxWorker(const OutboxWorker&) = delete;
  OutboxWorker& operator=(const OutboxWorker&) = delete;

  void start();
  // Stops every thread; a request in flight is abandoned and its row stays pending.
  void stop();

 private:
  void run(int index);
  // Claims and handles one due row; false when there was none.
  bool deliver_one(db::Connection& conn);
  void pause(int ms);

  std::string conninfo_;
  WorkerSettings settings_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace pennix::webhooks
