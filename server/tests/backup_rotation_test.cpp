// Backup rotation as a table: the scheduled backups present (by the dates in their names) →
// the ones kept. Then the same rule applied to a real folder, where nothing but scheduled
// backups (and their manifests) may be deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "backup/rotation.h"
#include "backup/scheduler.h"
#include "backup_support.h"

namespace fs = std::filesystem;
using pennix::backup::backups_to_keep;

namespace {

// "20261218-0300" → pennix-20261218-030000.dump
std::string b(const std::string& day_time) {
  return "pennix-" + day_time + "00.dump";
}

// Every day from `first` (YYYYMMDD) for `count` days, one backup at 03:00.
std::vector<std::string> daily(int y, unsigned m, unsigned d, int count) {
  using namespace std::chrono;
  std::vector<std::string> out;
  sys_days when{year{y} / month{m} / day{d}};
  for (int i = 0; i < count; ++i, when += days{1})
    out.push_back(pennix::backup::scheduled_backup_name(when + hours{3}));
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> present;
  std::set<std::string> kept;
};

TEST(BackupRotation, KeepsSevenDailyAndFourWeekly) {
  const std::vector<Case> cases = {
      {"nothing yet", {}, {}},
      {"three days, all kept",
       {b("20261216-0300"), b("20261217-0300"), b("20261218-0300")},
       {b("20261216-0300"), b("20261217-0300"), b("20261218-0300")}},
      {"several on one day: the newest of the day",
       {b("20261218-0300"), b("20261218-0900"), b("20261218-2100"), b("20261217-2300")},
       {b("20261218-2100"), b("20261217-2300")}},
      // Dec 1 to 10, 2026: the last seven days; both weeks' newest are among them.
      {"ten days: the last seven",
       daily(2026, 12, 1, 10),
       {b("20261204-0300"), b("20261205-0300"), b("20261206-0300"), b("20261207-0300"),
        b("20261208-0300"), b("20261209-0300"), b("20261210-0300")}},
      // Oct 20 to Dec 18, 2026: Dec 12-18, and the Sundays closing the three weeks before.
      {"two months: seven days and the newest of four weeks",
       daily(2026, 10, 20, 60),
       {b("20261212-0300"), b("20261213-0300"), b("20261214-0300"), b("20261215-0300"),
        b("20261216-0300"), b("20261217-0300"), b("20261218-0300"), b("20261206-0300"),
        b("20261129-0300")}},
      {"a machine left off for months keeps what it had",
       {b("20260101-0300"), b("20260102-0300"), b("20260103-0300"), b("20260301-0300")},
       {b("20260101-0300"), b("20260102-0300"), b("20260103-0300"), b("20260301-0300")}},
      // Tue Dec 29, 2026 and Sat Jan 2, 2027 share a week (Monday Dec 28): only Jan 2 is its
      // newest. A week split at the new year would keep Dec 29 too.
      {"a week across the new year",
       [] {
         auto v = daily(2027, 1, 4, 7);
         v.push_back(b("20261229-0300"));
         v.push_back(b("20270102-0300"));
         return v;
       }(),
       {b("20270102-0300"), b("20270104-0300"), b("20270105-0300"), b("20270106-0300"),
        b("20270107-0300"), b("20270108-0300"), b("20270109-0300"), b("20270110-0300")}},
      {"other files are never among the scheduled ones",
       {"notes.txt", "pennix-before-upgrade-14-20261201-030000.dump", "pennix-20261301-030000.dump",
        "pennix-20261218-030000.dump.counts.json", "pennix-2026121-0300000.dump",
        b("20261218-0300")},
       {b("20261218-0300")}},
  };
  for (const auto& c : cases) EXPECT_EQ(backups_to_keep(c.present), c.kept) << c.name;
}

TEST(BackupRotation, NamesRoundTrip) {
  using namespace std::chrono;
  const sys_seconds t = sys_days{2026y / 12 / 18} + hours{23} + minutes{59} + seconds{7};
  const std::string name = pennix::backup::scheduled_backup_name(t);
  EXPECT_EQ(name, "pennix-20261218-235907.dump");
  EXPECT_EQ(pennix::backup::scheduled_backup_time(name), t);
  for (const char* bad :
       {"pennix-20261218-245907.dump", "pennix-20260230-000000.dump", "pennix-20261218_235907.dump",
        "xpennix-20261218-235907.dump", "pennix-20261218-235907.dump.tmp"})
    EXPECT_FALSE(pennix::backup::scheduled_backup_time(bad).has_value()) << bad;
}

TEST(BackupRotation, FolderLosesOnlyScheduledBackupsNotKept) {
  const std::string dir = pennix::testing::temporary_folder("rotation");
  auto touch = [&](const std::string& name) { std::ofstream(fs::path(dir) / name) << "x"; };
  const auto present = daily(2026, 12, 1, 10);
  for (const auto& name : present) {
    touch(name);
    touch(name + ".counts.json");
  }
  const std::vector<std::string> foreign = {"notes.txt", "backup.log",
                                            "pennix-before-restore-20261130-010000.dump"};
  for (const auto& name : foreign) touch(name);
  touch(".pennix-20261210-030000.dump.partial-123");

  pennix::backup::rotate_folder(dir);

  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  std::set<std::string> expected(foreign.begin(), foreign.end());
  for (const auto& name : backups_to_keep(present)) {
    expected.insert(name);
    expected.insert(name + ".counts.json");
  }
  EXPECT_EQ(left, expected);
  EXPECT_EQ(backups_to_keep(present).size(), 7u);
  fs::remove_all(dir);
}

}  // namespace
