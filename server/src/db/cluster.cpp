#include "db/cluster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pennix::db {

std::string find_postgres_bin_dir() {
  if (const char* env = std::getenv("PENNIX_PG_BIN")) return env;
  for (int v = 18; v >= 12; --v) {
    auto dir = "/usr/lib/postgresql/" + std::to_string(v) + "/bin";
    if (fs::exists(dir + "/initdb") && fs::exists(dir + "/pg_ctl")) return dir;
  }
  return "/usr/lib/postgresql/15/bin";
}

Cluster::Cluster(std::string data_dir, std::string bin_dir)
    : root_(fs::absolute(fs::path(data_dir) / "pg").string()),
      pgdata_(root_ + "/data"),
      bin_dir_(std::move(bin_dir)),
      as_(util::postgres_account_if_root()) {}

Cluster::~Cluster() {
  try {
    stop();
  } catch (...) {
  }
}

void Cluster::start() {
  if (root_.find_first_of("'\"\\") != std::string::npos)
    throw std::runtime_error("the data folder path must not contain quotes or backslashes");
  fs::create_directories(root_);
  ::chmod(root_.c_str(), 0700);
  if (as_) {
    // PostgreSQL will not run as root: the cluster belongs to the postgres account, which may
    // traverse (not list) the data folder to reach it.
    ::chmod(fs::path(root_).parent_path().c_str(), 0711);
    for (auto& entry : fs::recursive_directory_iterator(root_))
      if (::lchown(entry.path().c_str(), as_->uid, as_->gid) != 0) { /* best effort */
      }
    if (::chown(root_.c_str(), as_->uid, as_->gid) != 0)
      throw std::runtime_error("cannot hand " + root_ + " to the postgres account");
  }
  const std::string log = root_ + "/server.log";
  if (as_) {
    // pg_ctl's server writes this log as the postgres account.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (::fchown(fd, as_->uid, as_->gid) != 0) { /* the start below reports it */
      }
      ::close(fd);
    }
  }
  if (!fs::exists(pgdata_ + "/PG_VERSION")) {
    fs::remove_all(pgdata_);
    int rc = util::run_program({bin_dir_ + "/initdb", "-D", pgdata_, "-U", "postgres",
                                "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
                               as_, log);
    if (rc != 0) throw std::runtime_error("initdb failed; see " + log);
  }
  // A cluster left running by a backend that did not exit cleanly is stopped first.
  if (util::run_program({bin_dir_ + "/pg_ctl", "-D", pgdata_, "status"}, as_) == 0)
    util::run_program({bin_dir_ + "/pg_ctl", "-D", pgdata_, "-m", "fast", "-w", "stop"}, as_, log);
  const std::string opts = "-c listen_addresses='' -c unix_socket_directories='" + root_ +
                           "' -c unix_socket_permissions=0700 -c max_connections=60 -c "
                           "TimeZone=UTC";
  int rc = util::run_program(
      {bin_dir_ + "/pg_ctl", "-D", pgdata_, "-l", log, "-o", opts, "-w", "-t", "60", "start"}, as_,
      log);
  if (rc != 0) throw std::runtime_error("PostgreSQL did not start; see " + log);
  running_ = true;
}

void Cluster::stop() {
  if (!running_) return;
  running_ = false;
  util::run_program({bin_dir_ + "/pg_ctl", "-D", pgdata_, "-m", "fast", "-w", "stop"}, as_,
                    root_ + "/server.log");
}

std::string Cluster::conninfo() const {
  return "host=" + root_ + " port=5432 user=postgres dbname=postgres";
}

}  // namespace pennix::db
