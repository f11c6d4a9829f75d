// Scheduled backups of a data folder's cluster into DATA/backups: one when the backend starts
// and then one a day, each followed by rotation (see rotation.h). Nothing is taken before the
// database holds an account. Runs on its own thread; a backup in progress at stop is ended and
// leaves no file.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup.h"

namespace pennix::backup {

class BackupScheduler {
 public:
  BackupScheduler(Target target, std::string folder, bool quiet);
  ~BackupScheduler();
  BackupScheduler(const BackupScheduler&) = delete;
  BackupScheduler& operator=(const BackupScheduler&) = delete;

  void start();
  void stop();

 private:
  void run();
  void take_one();

  Target target_;
  std::string folder_;
  bool quiet_;
  RunningChild child_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

// Deletes the scheduled backups of `folder` (and their manifests) that rotation does not keep,
// and temporary files left by an interrupted backup. Returns the names deleted.
std::vector<std::string> rotate_folder(const std::string& folder);

}  // namespace pennix::backup
