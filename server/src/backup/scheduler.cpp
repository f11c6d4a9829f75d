/*
 * Runs a background thread that wakes every minute, reads the age of the newest scheduled backup
 * from the file names in the folder, and takes another when that one is a day old. Stopping raises
 * a flag under the mutex, wakes the wait, cancels the running child and joins the thread. Rotation
 * follows each written backup on the same thread, so the scheduler does not prune while it writes.
 */
#include "backup/scheduler.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "backup/rotation.h"
#include "db/pg.h"

namespace fs = std::filesystem;

namespace pennix::backup {

namespace {

constexpr auto kInterval = std::chrono::hours(24);
constexpr auto kCheckEvery = std::chrono::minutes(1);

}  // namespace

std::vector<std::string> rotate_folder(const std::string& folder) {
  std::vector<std::string> names, deleted;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // A backup that was being written when the backend ended.
    if (name.rfind(".pennix-", 0) == 0 && name.find(".partial-") != std::string::npos) {
      fs::remove(entry.path(), ec);
      continue;
    }
    names.push_back(name);
  }
  const auto keep = backups_to_keep(names);
  for (const auto& name : names) {
    // Both tests are needed: a user's own file is not in keep either, and must stay.
    if (!scheduled_backup_time(name) || keep.count(name)) continue;
    fs::remove(fs::path(folder) / name, ec);
    fs::remove(manifest_path((fs::path(folder) / name).string()), ec);
    deleted.push_back(name);
  }
  return deleted;
}

BackupScheduler::BackupScheduler(Target target, std::string folder, bool quiet)
    : target_(std::move(target)), folder_(std::move(folder)), quiet_(quiet) {}

BackupScheduler::~BackupScheduler() {
  stop();
}

void BackupScheduler::start() {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0700);
  thread_ = std::thread([this] { run(); });
}

void BackupScheduler::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The flag ends the loop between backups; the cancel is for a backup in progress, which the join
  // would otherwise wait out. A repeated call, such as the destructor's after stop, finds no
  // thread to join.
  child_.cancel();
  if (thread_.joinable()) thread_.join();
}

void BackupScheduler::run() {
  bool first = true;
  for (;;) {
    {
      // The lock covers only the wait and the flag, so stop can set the flag while a backup runs.
      std::unique_lock lock(mu_);
      if (!first) cv_.wait_for(lock, kCheckEvery, [this] { return stopping_; });
      if (stopping_) return;
    }
    // The newest scheduled backup decides; the clock may have jumped or the machine slept.
    std::optional<std::chrono::sys_seconds> newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
      if (auto t = scheduled_backup_time(entry.path().filename().string()))
        if (!newest || *t > *newest) newest = t;
    const auto now = std::chrono::system_clock::now();
    // The first round takes a backup however recent the last one is. Later rounds look at the
    // folder again, so with no backup there, or only old ones, each minute brings another attempt.
    if (first || !newest || now - *newest >= kInterval) take_one();
    first = false;
  }
}

void BackupScheduler::take_one() {
  try {
    {
      // The inner scope closes this connection before the backup begins.
      db::Connection conn(target_.conninfo);
      if (!holds_user_data(conn)) return;  // nothing of anyone's to keep yet
    }
    const std::string path =
        (fs::path(folder_) / scheduled_backup_name(std::chrono::system_clock::now())).string();
    const auto counts = write_backup(target_, path, &child_);
    if (!quiet_)
      std::cerr << "pennix-backend: backup written to " << path << " (" << counts.size()
                << " tables, " << total_rows(counts) << " rows)" << std::endl;
    for (const auto& name : rotate_folder(folder_))
      if (!quiet_) std::cerr << "pennix-backend: removed the old backup " << name << std::endl;
  } catch (const std::exception& e) {
    // After a cancel an error is the expected end of the backup, so it is not reported. Catching
    // here also matters because an exception leaving the thread would terminate the backend.
    if (!child_.cancelled())
      std::cerr << "pennix-backend: backup failed: " << e.what() << std::endl;
  }
}

}  // namespace pennix::backup
