#include "db/cluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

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
  // A cluster left by a backend that ended without stopping it (one from before the server
  // was tied to the backend's life, or one still shutting down) is stopped first. The caller
  // holds the data folder's lock, so no live backend is using it.
  if (util::run_program({bin_dir_ + "/pg_ctl", "-D", pgdata_, "status"}, as_) == 0)
    util::run_program({bin_dir_ + "/pg_ctl", "-D", pgdata_, "-m", "fast", "-w", "stop"}, as_, log);
  // The server runs as this process's child and gets SIGINT (a fast shutdown) when the backend
  // ends in any way, a crash or SIGKILL included, so it never outlives it. Durability is
  // PostgreSQL's default and never weakened here: fsync, synchronous_commit and
  // full_page_writes stay on, so a write answered as done survives a crash of either process.
  auto spawn = [&] {
    pid_ = util::spawn_program(
        {bin_dir_ + "/postgres", "-D", pgdata_, "-c", "listen_addresses=", "-c",
         "unix_socket_directories=" + root_, "-c", "unix_socket_permissions=0700", "-c",
         "max_connections=60", "-c", "TimeZone=UTC"},
        as_, log, SIGINT);
    if (pid_ < 0) throw std::runtime_error("cannot start PostgreSQL");
  };
  std::error_code size_error;
  auto log_size = fs::exists(log) ? fs::file_size(log, size_error) : 0;
  spawn();
  const std::string info = conninfo() + " connect_timeout=5";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (PQping(info.c_str()) != PQPING_OK) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // After the previous server was killed (with the backend, by the OOM killer), its
      // backends can still be on their way out, holding its shared memory for a moment: the
      // new server refuses to start until they are gone.
      std::ifstream in(log);
      in.seekg(static_cast<std::streamoff>(log_size));
      std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (tail.find("pre-existing shared memory block") != std::string::npos &&
          std::chrono::steady_clock::now() + std::chrono::seconds(1) < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        log_size = fs::file_size(log, size_error);
        spawn();
        continue;
      }
      throw std::runtime_error("PostgreSQL did not start; see " + log);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop_server();
      throw std::runtime_error("PostgreSQL did not become ready within 60 s; see " + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  running_ = true;
}

void Cluster::stop() {
  if (!running_) return;
  running_ = false;
  stop_server();
}

void Cluster::stop_server() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGINT);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string Cluster::conninfo() const {
  return "host=" + root_ + " port=5432 user=postgres dbname=postgres";
}

}  // namespace pennix::db
