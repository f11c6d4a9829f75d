// A pennix-backend child process with its own temporary data folder and PostgreSQL, on a
// free loopback port, for one test suite.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pennix::testing {

class BackendProcess {
 public:
  // With `data_dir`, that folder is used (and removed at the end) instead of a fresh one.
  explicit BackendProcess(std::vector<std::string> extra_args = {},
                          std::vector<std::string> env = {}, std::string data_dir = {});
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  // Stops the backend (SIGTERM, as at a normal shutdown) and starts it again on the same data
  // folder, database and arguments; the port may change.
  void restart();

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  const std::string& data_dir() const { return data_dir_; }
  httplib::Client client() const;
  // The owner's cookie (the shared secret with --database-url, else read from the data
  // folder), for the outbox and the account chooser.
  std::string owner_cookie() const;
  // Everything the backend wrote to standard output so far.
  std::string output() const;
  int pid() const { return pid_; }

 private:
  void launch();
  void terminate();

  std::vector<std::string> args_, env_;
  bool shared_database_ = false;
  std::string data_dir_, url_;
  mutable std::mutex out_mu_;
  std::string out_;
  int port_ = 0;
  int pid_ = -1;
  int out_fd_ = -1;
  std::thread drain_;
};

// Starts pennix-backend with `args` and waits for it to end; returns its exit status and what it
// wrote to standard error.
std::pair<int, std::string> run_backend_to_exit(const std::vector<std::string>& args);

inline const std::string kPublishableKey = "sb_publishable_test_key_for_this_suite";
inline const std::string kJwtSecret = "test-secret-test-secret-test-secret-0123456789";
// Backends started with --database-url share this owner secret (they must share one).
inline const std::string kOwnerSecret = "test-owner-secret-test-owner-secret-9876543210";

}  // namespace pennix::testing
