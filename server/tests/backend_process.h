// A pennix-backend child process with its own temporary data folder and PostgreSQL, on a
// free loopback port, for one test suite.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

namespace pennix::testing {

class BackendProcess {
 public:
  explicit BackendProcess(std::vector<std::string> extra_args = {},
                          std::vector<std::string> env = {});
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  const std::string& data_dir() const { return data_dir_; }
  httplib::Client client() const;

 private:
  std::string data_dir_, url_;
  int port_ = 0;
  int pid_ = -1;
  int out_fd_ = -1;
  std::thread drain_;
};

inline const std::string kPublishableKey = "sb_publishable_test_key_for_this_suite";
inline const std::string kJwtSecret = "test-secret-test-secret-test-secret-0123456789";

}  // namespace pennix::testing
