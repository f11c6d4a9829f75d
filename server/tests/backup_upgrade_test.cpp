// A data folder written by another PostgreSQL major version. Only one major version is
// installable on this machine, so the older and newer clusters are made by changing the
// version stamp (PG_VERSION) of a real cluster: the backend must stop, say what to install,
// and leave every file of the folder as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "backup/upgrade.h"
#include "backup_support.h"
#include "db/cluster.h"
#include "db/pg.h"

namespace fs = std::filesystem;
using namespace pennix::testing;

namespace {

std::set<std::string> files_under(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.insert(fs::relative(e.path(), dir).string());
  return out;
}

void stamp(const std::string& folder, const std::string& version) {
  std::ofstream(folder + "/pg/data/PG_VERSION", std::ios::trunc) << version << "\n";
}

TEST(BackupUpgrade, OtherMajorVersionStopsAndSaysWhatToInstall) {
  const std::string bin = pennix::db::find_postgres_bin_dir();
  const std::string folder = temporary_folder("upgrade");
  {
    pennix::db::Cluster cluster(folder, bin);
    cluster.start();
    pennix::db::Connection conn(cluster.conninfo());
    conn.exec("create table public.kept (note text)");
    conn.exec("insert into public.kept values ('ما زال هنا')");
    cluster.stop();
  }
  const std::string installed = pennix::backup::data_folder_major(folder);
  ASSERT_EQ(pennix::backup::server_major(bin), installed);
  const int major = std::stoi(installed);
  const std::string older = std::to_string(major - 1), newer = std::to_string(major + 1);
  if (fs::exists(pennix::backup::debian_bin_dir(older) + "/postgres"))
    GTEST_SKIP() << "PostgreSQL " << older << " is installed here: its stamp would be upgraded";

  struct Row {
    std::string version;
    std::vector<std::string> says;
  };
  const std::vector<Row> rows = {
      {older,
       {"holds a PostgreSQL " + older + " cluster", "sudo apt install postgresql-" + older,
        "Nothing was changed", "--restore"}},
      {"9.6", {"sudo apt install postgresql-9.6"}},
      {newer,
       {"newer than this machine's PostgreSQL " + installed,
        "sudo apt install postgresql-" + newer}},
      {"banana", {"not a PostgreSQL version"}},
  };
  const auto before = files_under(folder);
  for (const auto& row : rows) {
    stamp(folder, row.version);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--data", folder, "--port", "0"},
          std::vector<std::string>{"--data", folder, "--backup", folder + "/../x.dump"}}) {
      auto [rc, err] = run_backend_to_exit(command);
      EXPECT_EQ(rc, pennix::backup::kVersionStopExit) << row.version << ": " << err;
      for (const auto& text : row.says)
        EXPECT_NE(err.find(text), std::string::npos)
            << row.version << " should say " << text << ": " << err;
    }
    EXPECT_EQ(pennix::backup::data_folder_major(folder), row.version);
    // The backend's own secrets may appear beside the cluster; nothing else.
    auto now = files_under(folder);
    for (const char* own : {"jwt_secret", "owner_secret", "backend.lock"}) now.erase(own);
    auto was = before;
    for (const char* own : {"jwt_secret", "owner_secret", "backend.lock"}) was.erase(own);
    EXPECT_EQ(now, was) << row.version;
  }
  // Stamped back, the cluster and its rows are as they were.
  stamp(folder, installed);
  pennix::db::Cluster cluster(folder, bin);
  cluster.start();
  pennix::db::Connection conn(cluster.conninfo());
  EXPECT_EQ(pennix::db::value(conn.exec("select note from public.kept"), 0, 0), "ما زال هنا");
  cluster.stop();
  fs::remove_all(folder);
}

}  // namespace
