/*
 * Runs the backend executable as a child process for tests. The constructor settles arguments and
 * environment, then launch forks, waits for the line on the child's stdout that announces its URL,
 * and leaves a thread collecting further output under a mutex. terminate undoes this, and restart
 * does both in turn with the same arguments and data directory. run_backend_to_exit stands apart,
 * for starts expected to fail: it collects stderr and the exit code.
 */
#include "backend_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pennix::testing {

BackendProcess::BackendProcess(std::vector<std::string> extra_args, std::vector<std::string> env,
                               std::string data_dir)
    : data_dir_(std::move(data_dir)) {
  if (data_dir_.empty()) {
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array.
    char tmpl[] = "/tmp/pennix-backend-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    data_dir_ = tmpl;
  }
  // Port 0 lets the system pick a free port; launch learns the real one from the announced URL.
  args_ = {PENNIX_BACKEND_EXE, "--data", data_dir_, "--port", "0", "--publishable-key",
           kPublishableKey, "--quiet",
           // Tests never reach outside the machine; a suite that refreshes rates names its
           // own source on loopback (a later --rates-url wins).
           "--rates-url", "none",
           // Suites sign many users in from one address; the limits
           // have a suite of their own.
           "--email-limit-per-client", "100000/3600"};
  args_.insert(args_.end(), extra_args.begin(), extra_args.end());
  env_ = std::move(env);
  // The caller's own secret settings (a value, a file, or an empty one to unset) win.
  auto given = [&](const std::string& prefix) {
    // This is a starts-with test, so a longer variable name beginning with the prefix counts as
    // given too.
    return std::any_of(env_.begin(), env_.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  };
  if (!given("PENNIX_JWT_SECRET")) env_.push_back("PENNIX_JWT_SECRET=" + kJwtSecret);
  // Matches only the flag as an argument of its own; owner_cookie also relies on the result to
  // choose its secret.
  shared_database_ = std::find(args_.begin(), args_.end(), "--database-url") != args_.end();
  if (shared_database_ && !given("PENNIX_OWNER_SECRET"))
    env_.push_back("PENNIX_OWNER_SECRET=" + kOwnerSecret);
  launch();
}

void BackendProcess::launch() {
  // putenv and execv take pointers to mutable characters, so the child works on copies and args_
  // and env_ stay intact for restart.
  std::vector<std::string> args = args_, env = env_;
  // The loop below runs while this is empty; a URL left from before a restart would end it at
  // once.
  url_.clear();
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    for (auto& e : env) putenv(e.data());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
  }
  // While the parent held its own write end, read would never report end of file after the child
  // exits.
  close(fds[1]);
  out_fd_ = fds[0];
  std::string out;
  char buf[512];
  const std::string marker = "pennix-backend listening on ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (url_.empty()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("backend did not start");
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("backend exited before listening");
    out.append(buf, static_cast<std::size_t>(n));
    auto pos = out.find(marker);
    auto eol = pos == std::string::npos ? pos : out.find('\n', pos);
    // The announcement can arrive in pieces, so all text so far is searched and the URL is taken
    // only once its newline is there; otherwise port 40123 could be read as 40.
    if (eol != std::string::npos) url_ = out.substr(pos + marker.size(), eol - pos - marker.size());
  }
  port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
  // No lock is needed: the reader thread does not exist yet, and terminate joined the previous
  // one.
  out_ = out;
  // Keep reading so the backend never blocks on a full pipe.
  drain_ = std::thread([this, fd = out_fd_] {
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) {
      std::lock_guard lock(out_mu_);
      // Past 1 MiB the text is dropped but reading goes on.
      if (out_.size() < (1u << 20)) out_.append(b, static_cast<std::size_t>(n));
    }
  });
}

std::string BackendProcess::output() const {
  std::lock_guard lock(out_mu_);
  return out_;
}

std::string BackendProcess::owner_cookie() const {
  std::string secret = kOwnerSecret;
  if (!shared_database_) {
    std::ifstream in(std::filesystem::path(data_dir_) / "owner_secret");
    std::getline(in, secret);
  }
  // The cookie name holds the port, so a cookie built before a restart may no longer match.
  return "pennix_owner_" + std::to_string(port_) + "=" + secret;
}

std::pair<int, std::string> run_backend_to_exit(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<std::string> all = {PENNIX_BACKEND_EXE, "--rates-url", "none"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string err;
  char buf[512];
  // A backend that should have refused to start but runs is stopped after a bound, so the
  // test fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Waking each second lets the deadline be checked while the child stays silent.
    int ready = poll(&p, 1, 1000);
    if (ready > 0) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      err.append(buf, static_cast<std::size_t>(n));
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGTERM);
      err += "\n(still running: stopped by the test)";
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit code of 3 comes back as 3; a child ended by a signal, as after the SIGTERM above,
  // gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// The order matters: the child's exit closes the pipe, which ends the reader's loop so that join
// returns, and only then is the descriptor closed. Each step resets or tests its own state, so a
// second call does nothing.
void BackendProcess::terminate() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (drain_.joinable()) drain_.join();
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

// Data on disk survives, but with port 0 the URL and port can change, so clients must be made
// anew.
void BackendProcess::restart() {
  terminate();
  launch();
}

BackendProcess::~BackendProcess() {
  terminate();
  std::error_code ec;
  // Runs after the child is gone, and removes a directory the caller passed in as well. The
  // error_code form keeps the destructor from throwing on a failed removal.
  std::filesystem::remove_all(data_dir_, ec);
}

httplib::Client BackendProcess::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30, 0);
  return c;
}

}  // namespace pennix::testing
