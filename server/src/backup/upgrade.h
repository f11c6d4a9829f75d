// The data folder's cluster against the installed PostgreSQL: a cluster written by an older
// major version is backed up and upgraded with pg_upgrade before the backend uses it; when that
// cannot be done here the backend stops and says what to install, leaving the folder as it is.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace pennix::backup {

// The backend must not start: `what()` tells the user what to do.
struct VersionStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};
inline constexpr int kVersionStopExit = 4;

// The major version written in DATA/pg/data/PG_VERSION ("15", "9.6"); empty when there is no
// cluster yet.
std::string data_folder_major(const std::string& data_dir);

// The major version of the server in `bin_dir` (from `postgres --version`).
std::string server_major(const std::string& bin_dir);

// Where Debian installs the programs of a major version.
std::string debian_bin_dir(const std::string& major);

// Whether the data folder's cluster is of an older major version that can be upgraded here.
// Throws VersionStop when it can neither run nor be upgraded here (the old server is not
// installed, the cluster is newer, the stamp is not a version).
bool needs_upgrade(const std::string& data_dir, const std::string& bin_dir);

// Makes the data folder's cluster one `bin_dir` can run: nothing when there is none yet or it
// is of the same major version; for an older one, a backup into DATA/backups with the old
// server, then pg_upgrade (the old cluster is kept beside the new one), reported on `out`.
// Throws VersionStop when the old server is not installed or the cluster is newer; throws
// std::runtime_error when the upgrade fails (the old cluster is then left in place).
void prepare_cluster(const std::string& data_dir, const std::string& bin_dir, std::ostream& out);

}  // namespace pennix::backup
