// A crash loses nothing that was answered as saved: concurrent REST inserts with a real
// account's token, the backend and its PostgreSQL killed together with SIGKILL mid-load, a
// restart on the same data folder, and then every insert answered 2xx is there, whole, and no
// row exists that was not sent. Three rounds.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "backup_support.h"
#include "db/pg.h"

using nlohmann::json;
using namespace pennix::testing;

namespace {

// What an insert sends, derived from its id so a row can be checked whole.
json expense_for(const std::string& user_id, int round, int worker, int seq) {
  char id[64];
  std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", round * 100 + worker, seq);
  static const char* currencies[] = {"MAD", "EUR", "USD", "JPY"};
  std::string note;
  while (note.size() < 600)
    note += "ملاحظة " + std::to_string(seq) + " round " + std::to_string(round) + "; ";
  return {{"id", id},
          {"user_id", user_id},
          {"amount", seq + 0.25},
          {"currency", currencies[seq % 4]},
          {"item", "شراء رقم " + std::to_string(seq) + " / worker " + std::to_string(worker)},
          {"note", note},
          {"date",
           "2026-12-" + std::string(seq % 28 + 1 < 10 ? "0" : "") + std::to_string(seq % 28 + 1)}};
}

int postmaster_pid(const std::string& data_dir) {
  std::ifstream in(data_dir + "/pg/data/postmaster.pid");
  int pid = -1;
  in >> pid;
  return pid;
}

TEST(CrashSafety, ClusterKeepsDurableCommits) {
  BackendProcess backend;
  pennix::db::Connection conn(folder_conninfo(backend.data_dir()));
  for (const char* setting : {"fsync", "synchronous_commit", "full_page_writes"})
    EXPECT_EQ(pennix::db::value(conn.exec(std::string("show ") + setting), 0, 0), "on") << setting;
}

TEST(CrashSafety, KilledMidLoadLosesNoAnsweredWrite) {
  BackendProcess backend;
  const SignedIn user = sign_in(backend, "karim@example.com");
  std::map<std::string, json> sent;  // id → what was sent (answered or not)
  std::set<std::string> acked;       // answered 2xx
  std::mutex mu;
  constexpr int kRounds = 3, kWorkers = 6, kMaxPerWorker = 400;

  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&, w] {
        httplib::Client c("127.0.0.1", backend.port());
        c.set_read_timeout(10, 0);
        c.set_connection_timeout(2, 0);
        for (int seq = 0; seq < kMaxPerWorker && !stop; ++seq) {
          const json body = expense_for(user.id, round, w, seq);
          {
            std::lock_guard lock(mu);
            sent[body["id"]] = body;
          }
          auto r = c.Post("/rest/v1/expenses", rest_headers(user.access), body.dump(),
                          "application/json");
          if (r && r->status / 100 == 2) {
            std::lock_guard lock(mu);
            acked.insert(body["id"].get<std::string>());
            ++answered;
          } else if (!r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }
      });
    // Kill once writes are flowing, at a different moment each round.
    for (int i = 0; i < 300 && answered < 40 + 30 * round; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int pg = postmaster_pid(backend.data_dir());
    ASSERT_GT(pg, 0);
    ASSERT_EQ(::kill(pg, SIGKILL), 0);
    ASSERT_EQ(::kill(backend.pid(), SIGKILL), 0);
    stop = true;
    for (auto& t : workers) t.join();
    EXPECT_GT(answered.load(), 0) << "round " << round << " wrote nothing before the kill";

    backend.restart();
    auto c = backend.client();
    auto r = c.Get("/rest/v1/expenses?select=id,user_id,amount,currency,item,note,date",
                   rest_headers(user.access));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::map<std::string, json> present;
    for (auto& row : json::parse(r->body)) present[row["id"]] = row;
    for (const auto& id : acked)
      EXPECT_TRUE(present.count(id)) << "round " << round << ": answered insert " << id << " lost";
    for (const auto& [id, row] : present) {
      ASSERT_TRUE(sent.count(id)) << "a row nobody sent: " << id;
      const json& want = sent.at(id);
      for (const char* col : {"user_id", "currency", "item", "note", "date"})
        EXPECT_EQ(row[col], want[col]) << id << " " << col;
      EXPECT_DOUBLE_EQ(row["amount"].get<double>(), want["amount"].get<double>()) << id;
    }
  }
  EXPECT_GE(acked.size(), static_cast<std::size_t>(kRounds * 40));
}

}  // namespace
