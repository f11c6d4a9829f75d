// Which of the backups in DATA/backups to keep: the newest of each of the last 7 days that have
// one, and the newest of each of the last 4 weeks (Monday to Sunday) that have one. Counting
// days that have a backup, not calendar days, means a machine left off for a month still keeps
// its last week of backups instead of deleting them all on its first start.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pennix::backup {

inline constexpr int kDailyKept = 7;
inline constexpr int kWeeklyKept = 4;

// The file name of a scheduled backup taken at `when` (UTC): pennix-YYYYMMDD-HHMMSS.dump.
std::string scheduled_backup_name(std::chrono::system_clock::time_point when);

// The moment a scheduled backup's file name records; nullopt for any other file (backups taken
// before an upgrade or a restore, the user's own files), which rotation never touches.
std::optional<std::chrono::sys_seconds> scheduled_backup_time(const std::string& file_name);

// Of `file_names`, the scheduled backups to keep; every other scheduled backup may be deleted.
std::set<std::string> backups_to_keep(const std::vector<std::string>& file_names);

}  // namespace pennix::backup
