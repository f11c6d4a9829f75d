#include "util/process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace pennix::util {

namespace {

// Forks; the child gets its output, process group and account set up and execs argv[0].
pid_t start_child(const std::vector<std::string>& argv, const std::optional<RunAs>& as,
                  const std::string& log_path, int parent_death_signal) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  {
    int out = open(log_path.empty() ? "/dev/null" : log_path.c_str(),
                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    // New process group: a Ctrl-C in the terminal reaches the backend, which then stops the
    // cluster in order, instead of reaching the database processes directly.
    setpgid(0, 0);
    // The backend blocks its stop signals for sigwait; its helpers start with none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (as) {
      if (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0) _exit(126);
    }
    if (parent_death_signal != 0) {
      // Set after the account change, which would clear it; a parent already gone is seen too.
      if (prctl(PR_SET_PDEATHSIG, parent_death_signal) != 0 || getppid() != parent) _exit(125);
    }
    execv(args[0], args.data());
    _exit(127);
  }
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const std::optional<RunAs>& as,
                const std::string& log_path) {
  pid_t pid = start_child(argv, as, log_path, 0);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int spawn_program(const std::vector<std::string>& argv, const std::optional<RunAs>& as,
                  const std::string& log_path, int parent_death_signal) {
  return start_child(argv, as, log_path, parent_death_signal);
}

std::optional<RunAs> unprivileged_account_if_root() {
  if (geteuid() != 0) return std::nullopt;
  struct passwd* pw = getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) return std::nullopt;
  gid_t gid = pw->pw_gid;
  if (struct group* gr = getgrnam("nogroup")) gid = gr->gr_gid;
  return RunAs{pw->pw_uid, gid};
}

bool account_can_access(const RunAs& as, const std::vector<std::pair<std::string, int>>& paths) {
  std::vector<std::pair<const char*, int>> checks;
  for (const auto& [path, mode] : paths) checks.emplace_back(path.c_str(), mode);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(as.gid) != 0 || setuid(as.uid) != 0) _exit(2);
    for (const auto& [path, mode] : checks)
      if (access(path, mode) != 0) _exit(1);
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::pair<int, rlimit>> program_limits(rlim_t address_space_bytes, rlim_t cpu_seconds,
                                                   rlim_t open_files, rlim_t file_size_bytes) {
  std::vector<std::pair<int, rlimit>> out;
  if (address_space_bytes > 0)
    out.push_back({RLIMIT_AS, rlimit{address_space_bytes, address_space_bytes}});
  // SIGXCPU at the soft limit, SIGKILL a little later should it be caught.
  if (cpu_seconds > 0) out.push_back({RLIMIT_CPU, rlimit{cpu_seconds, cpu_seconds + 5}});
  out.push_back({RLIMIT_NOFILE, rlimit{open_files, open_files}});
  out.push_back({RLIMIT_FSIZE, rlimit{file_size_bytes, file_size_bytes}});
  out.push_back({RLIMIT_CORE, rlimit{0, 0}});
  return out;
}

pid_t start_confined(const ConfinedProgram& p, std::string& error) {
  if (p.argv.empty()) {
    error = "no program";
    return -1;
  }
  // Everything the child uses is made here: after fork it may not allocate.
  std::vector<char*> args;
  for (const auto& a : p.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : p.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    error = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return -1;
  }
  // The child writes its errno here when exec fails; a successful exec closes it (CLOEXEC).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(null_fd);
    return -1;
  }
  const int sources[3] = {p.stdin_fd < 0 ? null_fd : p.stdin_fd,
                          p.stdout_fd < 0 ? null_fd : p.stdout_fd,
                          p.stderr_fd < 0 ? null_fd : p.stderr_fd};
  const pid_t pid = fork();
  if (pid == 0) {
    auto fail = [&](int stage) {
      const int e[2] = {stage, errno};
      ssize_t ignored = write(report[1], e, sizeof e);
      (void)ignored;
      _exit(127);
    };
    // The backend blocks its stop signals and ignores SIGPIPE; ignored signals would stay
    // ignored across exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Through the system call itself: the C library refuses to touch the two real-time signals
    // it keeps for its threads, and a parent that ignored them would hand that on.
    struct {
      void* handler;  // SIG_DFL
      unsigned long flags, restorer, mask;
    } dfl{};
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) syscall(SYS_rt_sigaction, sig, &dfl, nullptr, 8);
    // Standard descriptors: first out of the way of 0..2, then into place.
    int moved[3];
    for (int i = 0; i < 3; ++i) {
      moved[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10);
      if (moved[i] < 0) fail(1);
    }
    for (int i = 0; i < 3; ++i)
      if (dup2(moved[i], i) < 0) fail(1);
    for (const auto& [resource, limit] : p.limits)
      if (setrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) fail(2);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail(3);
    if (p.as) {
      if (setgroups(0, nullptr) != 0 || setgid(p.as->gid) != 0 || setuid(p.as->uid) != 0) fail(4);
    }
    // Nothing of the backend's (database connections, client sockets, files) goes along.
    const int keep = report[1];
    bool closed = keep <= 3 || syscall(SYS_close_range, 3u, unsigned(keep - 1), 0u) == 0;
    closed = closed && syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) == 0;
    if (!closed) {
      for (int fd = 3; fd < 65536; ++fd)
        if (fd != keep) close(fd);
    }
    execve(args[0], args.data(), envp.data());
    fail(5);
  }
  const int fork_errno = errno;
  close(null_fd);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    error = std::string("cannot fork: ") + std::strerror(fork_errno);
    return -1;
  }
  int e[2] = {0, 0};
  ssize_t got;
  while ((got = read(report[0], e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got <= 0) return pid;  // the exec happened
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  static const char* const stages[] = {
      "", "standard descriptors", "resource limits", "no new privileges", "account", "exec"};
  error = std::string(e[0] >= 1 && e[0] <= 5 ? stages[e[0]] : "start") + ": " + std::strerror(e[1]);
  return -1;
}

std::optional<RunAs> postgres_account_if_root() {
  if (geteuid() != 0) return std::nullopt;
  struct passwd* pw = getpwnam("postgres");
  if (!pw) pw = getpwnam("nobody");
  if (!pw) return std::nullopt;
  return RunAs{pw->pw_uid, pw->pw_gid};
}

}  // namespace pennix::util
