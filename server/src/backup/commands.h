// `pennix-backend --backup FILE` and `pennix-backend --restore FILE [--force]`: one backup on
// demand, and a restore into a data folder, each run to completion and ended with an exit code.
#pragma once

#include <string>

#include "settings.h"

namespace pennix::backup {

// Exit codes besides 0 (done) and 1 (failed, with a message).
inline constexpr int kFolderInUseExit = 3;        // a backend runs on the data folder (restore)
inline constexpr int kRefusedLiveFolderExit = 5;  // the data folder holds a user's data

// Writes a backup of the data folder's cluster (or of --database-url) to `file`. With a backend
// running on the folder its cluster is read through the folder's socket; otherwise the cluster
// is started for the backup and stopped after.
int run_backup_command(const Settings& settings, const std::string& file);

// Restores `file` into the data folder, creating its cluster when there is none. A folder whose
// database holds an account is refused unless `force`, and then its data is first backed up
// into DATA/backups. The restored rows are counted against the backup's manifest.
int run_restore_command(const Settings& settings, const std::string& file, bool force);

}  // namespace pennix::backup
