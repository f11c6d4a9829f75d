/*
 * Compares the version stamped in the data folder with that of the installed server and, when the
 * folder's is older, carries the cluster over. All refusals come from needs_upgrade, before
 * anything in the folder is changed. prepare_cluster then starts the old server to dump its data,
 * stops it, builds a new cluster in a folder beside the old one, and swaps the two by renaming
 * only once pg_upgrade has succeeded. A failure before the swap therefore leaves the old cluster
 * under its usual name.
 */
#include "backup/upgrade.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "backup/backup.h"
#include "db/cluster.h"
#include "util/process.h"

namespace fs = std::filesystem;

namespace pennix::backup {

namespace {

// "9.6" → {9, 6}; "15" → {15, 0}; nullopt for anything else.
std::optional<std::pair<int, int>> parse_major(const std::string& text) {
  // At most three digits a part, so stoi cannot overflow. Pairs compare by number where text would
  // not: {9, 6} is below {15, 0}, but "9.6" sorts after "15".
  static const std::regex form(R"(^(\d{1,3})(?:\.(\d{1,3}))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  return std::pair{std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : 0};
}

// UTC, in the same form as the stamp in scheduled backup names.
std::string stamp_now() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// The message promises an untouched old cluster, so use this only for steps that run before the
// renames in prepare_cluster.
void run_or_throw(const std::vector<std::string>& argv, const std::optional<util::RunAs>& as,
                  const std::string& log, const std::string& what) {
  if (util::run_program(argv, as, log) != 0)
    throw std::runtime_error(what + " failed; see " + log +
                             ". The data folder's old cluster was left as it was");
}

}  // namespace

std::string data_folder_major(const std::string& data_dir) {
  std::ifstream in(fs::path(data_dir) / "pg" / "data" / "PG_VERSION");
  std::string line;
  // A missing file and an empty one both give an empty string, which needs_upgrade takes as no
  // cluster.
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string server_major(const std::string& bin_dir) {
  // `postgres --version` answers before its refusal to run as root.
  char tmpl[] = "/tmp/pennix-pg-version-XXXXXX";
  // mkstemp creates the file under a unique name; only the name is needed, since run_program is
  // given a path for the output.
  const int fd = ::mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  ::close(fd);
  // The exit code is not looked at: a program that is missing or fails prints no version, and the
  // search below then throws.
  util::run_program({bin_dir + "/postgres", "--version"}, std::nullopt, tmpl);
  std::ifstream in(tmpl);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(tmpl);
  static const std::regex version(R"(\(PostgreSQL\)\s+(\d+)(?:\.(\d+))?)");
  std::smatch m;
  if (!std::regex_search(text, m, version))
    throw std::runtime_error("cannot tell the version of the PostgreSQL server in " + bin_dir);
  // "(PostgreSQL) 15.4" gives "15", and "(PostgreSQL) 9.6.24" gives "9.6", the forms PG_VERSION
  // uses, so needs_upgrade can compare the two as text.
  const int major = std::stoi(m[1]);
  // Before 10 the major version had two parts.
  return major >= 10 || !m[2].matched ? std::to_string(major)
                                      : std::to_string(major) + "." + std::string(m[2]);
}

std::string debian_bin_dir(const std::string& major) {
  return "/usr/lib/postgresql/" + major + "/bin";
}

bool needs_upgrade(const std::string& data_dir, const std::string& bin_dir) {
  const std::string old_major = data_folder_major(data_dir);
  // With no cluster there is nothing to upgrade, and the server's version is not even asked for.
  if (old_major.empty()) return false;
  const std::string new_major = server_major(bin_dir);
  if (old_major == new_major) return false;
  const auto old_v = parse_major(old_major), new_v = parse_major(new_major);
  const std::string pgdata = (fs::path(data_dir) / "pg" / "data").string();
  if (!old_v || !new_v)
    throw VersionStop("the data folder " + data_dir + " holds a cluster stamped \"" + old_major +
                      "\" in " + pgdata + "/PG_VERSION, which is not a PostgreSQL version. " +
                      "Nothing was changed.");
  if (*old_v > *new_v)
    throw VersionStop("the data folder " + data_dir + " holds a PostgreSQL " + old_major +
                      " cluster, newer than this machine's PostgreSQL " + new_major +
                      ", which cannot read it. Nothing was changed. Install the newer server "
                      "and start again:\n  sudo apt install postgresql-" +
                      old_major);

  const std::string old_bin = debian_bin_dir(old_major);
  const std::string backups = (fs::path(data_dir) / "backups").string();
  // Both are needed to run the old cluster for its backup: Cluster::start asks pg_ctl whether a
  // server is still up, then launches postgres. The old initdb is not required, because PG_VERSION
  // already exists.
  if (!fs::exists(old_bin + "/postgres") || !fs::exists(old_bin + "/pg_ctl"))
    throw VersionStop(
        "the data folder " + data_dir + " holds a PostgreSQL " + old_major +
        " cluster, and this machine runs PostgreSQL " + new_major +
        ", which cannot read it. Nothing was changed. To upgrade it (a backup is taken first), "
        "install the older server beside the newer one and start again:\n  sudo apt install "
        "postgresql-" +
        old_major + "\nOr restore a backup from " + backups +
        " into a fresh data folder:\n  pennix-backend --data NEW_FOLDER --restore " + backups +
        "/BACKUP.dump");
  if (!fs::exists(bin_dir + "/pg_upgrade") || !fs::exists(bin_dir + "/initdb"))
    throw VersionStop("the data folder " + data_dir + " holds a PostgreSQL " + old_major +
                      " cluster and " + bin_dir + " has no pg_upgrade to bring it to " + new_major +
                      ". Nothing was changed. Install it:\n  sudo apt install "
                      "postgresql-" +
                      new_major);
  return true;
}

void prepare_cluster(const std::string& data_dir, const std::string& bin_dir, std::ostream& out) {
  // Returns or throws before the first write, so the steps below can count on both sets of
  // programs being present.
  if (!needs_upgrade(data_dir, bin_dir)) return;
  const std::string old_major = data_folder_major(data_dir);
  const std::string new_major = server_major(bin_dir);
  const std::string pgdata = (fs::path(data_dir) / "pg" / "data").string();
  const std::string old_bin = debian_bin_dir(old_major);
  const std::string backups = (fs::path(data_dir) / "backups").string();

  out << "pennix-backend: the data folder holds a PostgreSQL " << old_major
      << " cluster and this machine runs PostgreSQL " << new_major
      << ": backing it up, then upgrading it" << std::endl;
  const std::string stamp = stamp_now();
  // The longer name does not parse as a scheduled backup, so rotation leaves this file alone
  // however old it gets.
  const std::string backup_path =
      (fs::path(backups) / ("pennix-before-upgrade-" + old_major + "-" + stamp + ".dump")).string();
  {
    // The scope matters: pg_upgrade needs the old server stopped. If the backup throws, the
    // destructor stops the server and the upgrade is never reached.
    db::Cluster old_cluster(data_dir, old_bin);
    old_cluster.start();
    // The newer pg_dump reads every older server and writes what the newer one restores.
    Target target{old_cluster.conninfo(), bin_dir, (fs::path(backups) / "backup.log").string()};
    fs::create_directories(backups);
    ::chmod(backups.c_str(), 0700);
    const auto counts = write_backup(target, backup_path);
    old_cluster.stop();
    out << "pennix-backend: backup of the PostgreSQL " << old_major << " data written to "
        << backup_path << " (" << counts.size() << " tables, " << total_rows(counts) << " rows)"
        << std::endl;
  }

  // pg_upgrade copies (never links) the old cluster into a new one, so the old stays usable
  // until the new one is in place.
  const auto as = util::postgres_account_if_root();
  const fs::path root = fs::path(data_dir) / "pg";
  const std::string fresh = (root / ("data.upgrade-" + new_major)).string();
  const std::string log = (root / "upgrade.log").string();
  // Clears what an interrupted attempt left, since initdb refuses a folder that is not empty.
  fs::remove_all(fresh);
  // User, encoding and locale repeat those Cluster::start gives a new cluster; pg_upgrade needs
  // the old and new clusters to agree on them. Change them in both places together.
  run_or_throw({bin_dir + "/initdb", "-D", fresh, "-U", "postgres", "--auth=trust", "-E", "UTF8",
                "--locale=C.UTF-8"},
               as, log, "initdb for PostgreSQL " + new_major);
  // pg_upgrade writes its reports into its working folder: `env -C` sets it without a shell.
  try {
    // When the backend is root this runs as the postgres account, which can write in pg because
    // starting the old cluster above handed that folder over.
    run_or_throw({"/usr/bin/env", "-C", root.string(), bin_dir + "/pg_upgrade", "--old-bindir",
                  old_bin, "--new-bindir", bin_dir, "--old-datadir", pgdata, "--new-datadir", fresh,
                  "--username", "postgres", "--socketdir", root.string()},
                 as, log, "pg_upgrade from PostgreSQL " + old_major + " to " + new_major);
  } catch (...) {
    std::error_code ec;
    // The error_code form does not throw, so a failed cleanup cannot replace the error that the
    // user needs to see.
    fs::remove_all(fresh, ec);
    throw;
  }
  const std::string kept = (root / ("data-" + old_major + "-before-upgrade")).string();
  // The old cluster moves away first, because a folder cannot be renamed onto one that is not
  // empty. Both names are in pg, so no data is copied.
  fs::rename(pgdata, kept);
  fs::rename(fresh, pgdata);
  // The renames changed entries of pg itself, so that folder is what gets synced.
  fsync_path(root.string(), true);
  out << "pennix-backend: upgraded the data folder to PostgreSQL " << new_major
      << "; the old cluster is kept in " << kept << " until you delete it" << std::endl;
}

}  // namespace pennix::backup
