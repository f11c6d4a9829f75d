/*
 * Starts programs with posix_spawn and restarts this one: restart() runs the release callback,
 * spawns the saved executable path with the saved arguments, and calls exit_ only if that worked.
 */
#include "services/process.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

extern char** environ;

namespace pennix::services {

std::string Process::current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

Result<int> Process::spawn(const std::string& executable, const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, executable.c_str(), nullptr, nullptr, raw.data(), environ);
  // posix_spawn returns the error number itself and need not set errno.
  if (rc != 0) return Error{"process: cannot start " + executable + ": " + std::strerror(rc)};
  return static_cast<int>(pid);
}

Result<int> Process::restart() const {
  // The path was read at construction: once the file is replaced on disk, Linux shows the link's
  // target with " (deleted)" added.
  const std::string& exe = executable_;
  if (exe.empty()) return Error{"process: cannot find this executable"};
  if (before_restart_) before_restart_();
  auto pid = spawn(exe, argv_);
  if (pid) exit_(0);
  return pid;
}

}  // namespace pennix::services
