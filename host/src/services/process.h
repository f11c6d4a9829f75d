// The process service: exit, and restart (the same executable with the same arguments, then this
// process ends).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "result.h"

namespace pennix::services {

class Process {
 public:
  using Exit = std::function<void(int code)>;
  // `before_restart` releases what the new process must be able to take (the instance lock).
  Process(std::vector<std::string> argv, Exit exit, std::function<void()> before_restart)
      : argv_(std::move(argv)),
        executable_(current_executable()),
        exit_(std::move(exit)),
        before_restart_(std::move(before_restart)) {}

  void exit(int code) const { exit_(code); }
  // Starts the new process (the executable this one was started from, by path, so a program
  // replaced by an update starts as the new version); on success this process exits with 0.
  Result<int> restart() const;
  const std::string& executable() const { return executable_; }

  // Starts `executable` with `argv` (argv[0] included), detached; returns its process id.
  static Result<int> spawn(const std::string& executable, const std::vector<std::string>& argv);
  static std::string current_executable();

 private:
  std::vector<std::string> argv_;
  std::string executable_;
  Exit exit_;
  std::function<void()> before_restart_;
};

}  // namespace pennix::services
