// The backend's private PostgreSQL cluster in <data>/pg: created with initdb on first run, run
// as the backend's child listening only on a Unix socket in that folder, and stopped with it.
#pragma once

#include <optional>
#include <string>

#include "util/process.h"

namespace pennix::db {

class Cluster {
 public:
  Cluster(std::string data_dir, std::string bin_dir);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  // Creates the cluster when missing and starts it; throws std::runtime_error on failure.
  void start();
  void stop();
  // libpq connection string for the superuser over the socket.
  std::string conninfo() const;

 private:
  std::string root_;    // <data>/pg
  std::string pgdata_;  // <data>/pg/data
  std::string bin_dir_;
  std::optional<util::RunAs> as_;
  int pid_ = -1;  // the postmaster
  bool running_ = false;

  void stop_server();
};

// Where Debian's PostgreSQL programs live, newest version first.
std::string find_postgres_bin_dir();

}  // namespace pennix::db
