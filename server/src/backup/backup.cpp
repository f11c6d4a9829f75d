/*
 * Writes database archives with a manifest of row counts beside them, and restores an archive by
 * loading it into a second database, checking that and swapping it in by rename. Both directions
 * run PostgreSQL's client programs as child processes and count with count_rows, so the manifest
 * and the restored copy are measured by the same query. Writing goes through temporary files,
 * flushes and renames; restoring loads, compares, swaps and then drops the old database. A
 * RunningChild handed to write_backup lets another thread stop the dump.
 */
#include "backup/backup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/migrations.h"
#include "db/pg.h"
#include "util/process.h"

namespace fs = std::filesystem;

namespace pennix::backup {

namespace {

// Schemas that are PostgreSQL's own; everything else in the database is the project's.
constexpr const char* kProjectSchemasSql =
    "select nspname from pg_namespace where nspname not like 'pg\\_%' and "
    "nspname <> 'information_schema' order by nspname";

// These names are fixed for the cluster, and a leftover under either is dropped by force before
// the name is used again. Nothing else may keep data under them, and two restores must not run on
// one cluster at once.
constexpr const char* kRestoreDatabase = "pennix_restore";
constexpr const char* kReplacedDatabase = "pennix_replaced";

// Runs a PostgreSQL client program (arguments as a vector, no shell) and returns its exit
// status; output goes to the target's log.
int run_client(const std::vector<std::string>& argv, const Target& target, RunningChild* child) {
  // A stop that came earlier is seen here. One that arrives between this check and set() is
  // handled by set(), which signals the new process at once.
  if (child && child->cancelled()) return -1;
  const int pid = util::spawn_program(argv, std::nullopt, target.log_path, SIGTERM);
  if (pid < 0) return -1;
  if (child) child->set(pid);
  int status = 0;
  // A signal to this process can interrupt the wait; trying again keeps the child from being left
  // behind with its status unread.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (child) child->clear();
  // A program ended by a signal has no exit status and gives -1, as does one that was not started,
  // so callers test only for zero or non-zero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string see_log(const Target& t) {
  return t.log_path.empty() ? "" : "; see " + t.log_path;
}

// Creates or truncates the file, readable by its owner only, and returns once the content is
// flushed. Empty content skips the loop and leaves an empty file, which is how write_backup
// prepares the archive.
void write_file_synced(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close() may change errno, so the reason is saved before the descriptor is closed.
      const int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    }
    // write() may take fewer bytes than it was offered; the next round goes on from this offset.
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!synced) throw std::runtime_error("cannot flush " + path + ": " + std::strerror(err));
}

// Removes the files named on destruction unless released: no partial backup survives a failure.
struct TemporaryFiles {
  // Paths may be listed before their files exist, since a failed unlink is ignored. write_backup
  // empties the list once its renames are done.
  std::vector<std::string> paths;
  ~TemporaryFiles() {
    for (const auto& p : paths) ::unlink(p.c_str());
  }
};

// conninfo must be in keyword form, as a URI cannot be extended this way. "host=/d dbname=a"
// becomes "host=/d dbname=a dbname=pennix_restore", which connects to pennix_restore over the same
// socket.
std::string with_database(const std::string& conninfo, const std::string& dbname) {
  // In a libpq connection string the last value of a keyword wins.
  return conninfo + " dbname=" + dbname;
}

}  // namespace

// set() and cancel() share one mutex, so whichever runs second sees what the first did and sends
// the signal; a child started during a stop is not missed.
void RunningChild::set(pid_t pid) {
  std::lock_guard lock(mu_);
  pid_ = pid;
  if (cancelled_) ::kill(pid, SIGTERM);
}

void RunningChild::clear() {
  std::lock_guard lock(mu_);
  pid_ = -1;
}

void RunningChild::cancel() {
  std::lock_guard lock(mu_);
  // Nothing resets this flag, so after a stop the object cannot serve another run.
  cancelled_ = true;
  // The test matters because kill() with -1 would signal every process this user may signal.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

bool RunningChild::cancelled() {
  std::lock_guard lock(mu_);
  return cancelled_;
}

// Flushing a file secures its content but not its name, so a folder is flushed as well after files
// in it are renamed. A read-only descriptor is enough for fsync.
void fsync_path(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot flush " + path + ": " + std::strerror(err));
}

long long total_rows(const TableCounts& counts) {
  long long n = 0;
  for (const auto& [table, rows] : counts) n += rows;
  return n;
}

std::string manifest_path(const std::string& backup_path) {
  return backup_path + ".counts.json";
}

// A manifest that is absent and one that cannot be parsed both give nullopt, and restore_backup
// then skips the comparison. One bad count discards the whole manifest, as the counts are returned
// only after the loop has ended.
std::optional<TableCounts> read_manifest(const std::string& backup_path) {
  std::ifstream in(manifest_path(backup_path));
  if (!in) return std::nullopt;
  try {
    auto j = nlohmann::json::parse(in);
    TableCounts counts;
    for (auto& [table, rows] : j.at("tables").items()) counts[table] = rows.get<long long>();
    return counts;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool holds_user_data(db::Connection& conn) {
  // to_regclass gives null for a missing table where a direct query would fail, so a fresh
  // database answers false and the second query runs only when the table exists.
  auto r = conn.exec("select to_regclass('auth.users') is not null");
  if (db::value(r, 0, 0) != "t") return false;
  return db::value(conn.exec("select exists (select 1 from auth.users)"), 0, 0) == "t";
}

TableCounts count_rows(db::Connection& conn) {
  // Kinds r and p are ordinary and partitioned tables. A partitioned table is counted with its
  // partitions' rows, and the partitions are listed too, so total_rows includes such rows more
  // than once. The underscore is escaped because a bare one matches any character in LIKE and
  // would also exclude a schema named "pgdata".
  auto tables = conn.exec(
      "select n.nspname, c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
      "where c.relkind in ('r', 'p') and n.nspname not like 'pg\\_%' and "
      "n.nspname <> 'information_schema' order by 1, 2");
  TableCounts counts;
  for (int i = 0; i < db::rows(tables); ++i) {
    const std::string schema = db::value(tables, i, 0), table = db::value(tables, i, 1);
    auto n =
        conn.exec("select count(*) from " + db::quote_ident(schema) + "." + db::quote_ident(table));
    counts[schema + "." + table] = std::stoll(db::value(n, 0, 0));
  }
  return counts;
}

// Listing reads the archive's table of contents and needs no database, so target.conninfo may
// still be empty. It does not check the table data itself.
bool readable_archive(const Target& target, const std::string& path) {
  return fs::is_regular_file(path) &&
         run_client({target.bin_dir + "/pg_restore", "--list", "--file=/dev/null", path}, target,
                    nullptr) == 0;
}

TableCounts write_backup(const Target& target, const std::string& path, RunningChild* child) {
  const fs::path final_path = fs::absolute(path);
  const fs::path dir = final_path.parent_path();
  fs::create_directories(dir);
  const std::string name = final_path.filename().string();
  // The temporary file is in the destination folder because a rename is atomic only within one
  // file system. Process 42 writing "x.dump" uses ".x.dump.partial-42".
  const std::string tmp = (dir / ("." + name + ".partial-" + std::to_string(::getpid()))).string();
  const std::string manifest_tmp = tmp + ".counts.json";
  TemporaryFiles cleanup{{tmp, manifest_tmp}};

  // The archive is created here, owner-only, before pg_dump opens it (which keeps the mode).
  write_file_synced(tmp, "");

  db::Connection conn(target.conninfo);
  // One snapshot for the counts and the dump: pg_dump adopts the exported snapshot, so the
  // manifest describes exactly the rows in the archive however many writes run meanwhile.
  conn.exec("begin isolation level repeatable read read only");
  const std::string snapshot = db::value(conn.exec("select pg_export_snapshot()"), 0, 0);
  const TableCounts counts = count_rows(conn);
  std::vector<std::string> argv = {target.bin_dir + "/pg_dump",
                                   "--format=custom",
                                   "--no-password",
                                   "--file=" + tmp,
                                   "--snapshot=" + snapshot,
                                   "--dbname=" + target.conninfo};
  // The schemas are chosen by the same exclusions as in count_rows; change both together, or the
  // manifest and the archive will cover different tables.
  auto schemas = conn.exec(kProjectSchemasSql);
  for (int i = 0; i < db::rows(schemas); ++i)
    argv.push_back("--schema=" + db::value(schemas, i, 0));
  const int rc = run_client(argv, target, child);
  // An exported snapshot can be adopted only while the transaction that exported it is open, so
  // the commit waits until pg_dump has ended.
  conn.exec("commit");
  if (rc != 0)
    throw std::runtime_error(child && child->cancelled() ? "backup stopped"
                                                         : "pg_dump failed" + see_log(target));
  // The content must be on disk before the rename, or a crash could leave the final name on an
  // incomplete archive.
  fsync_path(tmp, false);

  nlohmann::json tables = nlohmann::json::object();
  for (const auto& [table, rows] : counts) tables[table] = rows;
  const auto server = conn.exec("show server_version_num");
  nlohmann::json manifest = {{"format", 1},
                             {"archive", name},
                             {"server_version_num", std::stoi(db::value(server, 0, 0))},
                             {"tables", tables}};
  write_file_synced(manifest_tmp, manifest.dump(2) + "\n");
  // The manifest goes first: an archive in place always has its counts beside it.
  fs::rename(manifest_tmp, manifest_path(final_path.string()));
  fs::rename(tmp, final_path);
  cleanup.paths.clear();
  // This makes the renames themselves durable; the files already have their final names if it
  // throws.
  fsync_path(dir.string(), true);
  return counts;
}

RestoreReport restore_backup(const Target& target, const std::string& path) {
  const auto expected = read_manifest(path);
  const std::string restore_conninfo = with_database(target.conninfo, kRestoreDatabase);
  {
    db::Connection admin(target.conninfo);
    // Roles belong to the cluster, not to the archive: they must exist before its grants and
    // row-level policies are restored.
    db::ensure_platform_roles(admin);
    admin.exec(std::string("drop database if exists ") + kRestoreDatabase + " with (force)");
    // template0 has none of the objects that may have been added to template1, so nothing can
    // clash with what the archive creates.
    admin.exec(std::string("create database ") + kRestoreDatabase + " template template0");
  }
  // Runs while another error is on its way to the caller, so its own failure is swallowed to keep
  // that error. A copy left behind is dropped by the next restore.
  auto drop_restore_database = [&] {
    try {
      db::Connection admin(target.conninfo);
      admin.exec(std::string("drop database if exists ") + kRestoreDatabase + " with (force)");
    } catch (const std::exception&) {
    }
  };
  RestoreReport report;
  try {
    {
      // The archive creates schema public itself (with its grants).
      db::Connection fresh(restore_conninfo);
      fresh.exec("drop schema public");
    }
    // All or nothing: one transaction, stopped at the first error.
    const int rc =
        run_client({target.bin_dir + "/pg_restore", "--exit-on-error", "--single-transaction",
                    "--no-password", "--dbname=" + restore_conninfo, path},
                   target, nullptr);
    if (rc != 0) throw std::runtime_error("pg_restore failed" + see_log(target));
    db::Connection restored(restore_conninfo);
    report.counts = count_rows(restored);
    if (expected) {
      for (const auto& [table, rows] : *expected) {
        auto it = report.counts.find(table);
        // -1 marks a table that is absent, as 0 is a valid count for one that is empty.
        const long long got = it == report.counts.end() ? -1 : it->second;
        if (got < 0)
          throw std::runtime_error("the table " + table +
                                   " of the backup's manifest is missing after the restore; "
                                   "nothing was replaced");
        if (got != rows)
          throw std::runtime_error("the restored table " + table + " has " + std::to_string(got) +
                                   " rows where the backup's manifest records " +
                                   std::to_string(rows) + "; nothing was replaced");
      }
      // The loop above finds missing tables and differing counts; this one finds tables the
      // manifest does not know, so the two sets of names must be equal.
      for (const auto& [table, rows] : report.counts)
        if (!expected->count(table))
          throw std::runtime_error("the restored table " + table +
                                   " is missing from the backup's manifest; nothing was replaced");
      report.compared = true;
    }
  } catch (...) {
    drop_restore_database();
    throw;
  }
  // The checked copy takes the place of the current database, in one transaction: at any
  // moment one complete database carries the name the backend connects to.
  const std::string current =
      db::value(db::Connection(target.conninfo).exec("select current_database()"), 0, 0);
  // PostgreSQL does not rename the database a session is connected to, nor one that others are
  // using, so the swap runs from template1. The connections opened above were closed when their
  // scopes ended.
  db::Connection maintenance(with_database(target.conninfo, "template1"));
  maintenance.exec(std::string("drop database if exists ") + kReplacedDatabase + " with (force)");
  // Only "in use" errors are retried, 100 ms apart, for 21 attempts at most, or about two seconds
  // of waiting.
  for (int attempt = 0;; ++attempt) {
    try {
      // Only autovacuum can be connected here (callers hold the data folder); its workers
      // give way when asked.
      maintenance.exec(
          "select pg_terminate_backend(pid) from pg_stat_activity where datname in ($1, $2) "
          "and pid <> pg_backend_pid()",
          {current, std::string(kRestoreDatabase)});
      // The order matters because a name must be free before it is taken: "app" first becomes
      // pennix_replaced, then pennix_restore becomes "app".
      db::in_transaction(maintenance, [&](db::Connection& c) {
        c.exec("alter database " + db::quote_ident(current) + " rename to " + kReplacedDatabase);
        c.exec(std::string("alter database ") + kRestoreDatabase + " rename to " +
               db::quote_ident(current));
      });
      break;
    } catch (const db::PgError& e) {
      // 55006: the database is in use (a worker connected in between).
      if (e.sqlstate != "55006" || attempt >= 20) {
        drop_restore_database();
        throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The old content exists under its second name until this statement, and is gone for good after
  // it.
  maintenance.exec(std::string("drop database ") + kReplacedDatabase + " with (force)");
  return report;
}

}  // namespace pennix::backup
