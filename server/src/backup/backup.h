// Backups of the backend's database as pg_dump archives (custom format), and their restore.
//
// Why pg_dump and not a copy of the cluster's files (a base backup): pg_dump reads one MVCC
// snapshot, so the archive is consistent while the backend keeps serving writes; its archive is
// plain SQL objects and data, so a newer PostgreSQL major version restores it (a base backup
// only runs on the exact major version that wrote it, which is what an upgrade changes); and
// the custom format lets pg_restore list it and restore parts of it (one table, one schema).
//
// Beside each archive FILE a manifest FILE.counts.json records the rows of every table as the
// same snapshot saw them, so a restore is checked table by table.
#pragma once

#include <sys/types.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pennix::db {
class Connection;
}

namespace pennix::backup {

// Rows per table, keyed "schema.table".
using TableCounts = std::map<std::string, long long>;

// How to reach the database and PostgreSQL's client programs.
struct Target {
  std::string conninfo;  // libpq connection string (the data folder's socket)
  std::string bin_dir;   // holds pg_dump and pg_restore
  std::string log_path;  // their messages go here (never to the backend's output)
};

// The helper program a backup or restore is running, so that a stop can end it.
class RunningChild {
 public:
  void set(pid_t pid);
  void clear();
  // Ends the running helper (if any) and makes every later start fail at once.
  void cancel();
  bool cancelled();

 private:
  std::mutex mu_;
  pid_t pid_ = -1;
  bool cancelled_ = false;
};

// Writes an archive of every schema that is not PostgreSQL's own to `path`, atomically: it is
// written under a temporary name in the same folder, flushed to disk, renamed into place (the
// manifest first), and the folder flushed. Throws std::runtime_error on failure, leaving no
// partial file behind. Returns the counts written to the manifest.
TableCounts write_backup(const Target& target, const std::string& path,
                         RunningChild* child = nullptr);

// The manifest beside a backup, and its counts when it exists and can be read.
std::string manifest_path(const std::string& backup_path);
std::optional<TableCounts> read_manifest(const std::string& backup_path);

// Whether `path` is an archive pg_restore can read.
bool readable_archive(const Target& target, const std::string& path);

// Whether the database holds any account (and so a user's data).
bool holds_user_data(db::Connection& conn);

// Rows of every table of the project's schemas, in the connection's current snapshot.
TableCounts count_rows(db::Connection& conn);

struct RestoreReport {
  TableCounts counts;     // rows after the restore
  bool compared = false;  // false when there was no manifest to compare with
};

// Restores the archive into a new database, checks its counts against the manifest, and only
// then puts it in place of the database `target.conninfo` names (whose content is dropped:
// callers refuse or back it up first). Throws std::runtime_error, leaving the current database
// untouched, when the archive cannot be restored or its counts differ.
RestoreReport restore_backup(const Target& target, const std::string& path);

// Flushes a file or a folder to disk; throws std::runtime_error on failure.
void fsync_path(const std::string& path, bool directory);

long long total_rows(const TableCounts& counts);

}  // namespace pennix::backup
