#include "util/process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

std::optional<RunAs> postgres_account_if_root() {
  if (geteuid() != 0) return std::nullopt;
  struct passwd* pw = getpwnam("postgres");
  if (!pw) pw = getpwnam("nobody");
  if (!pw) return std::nullopt;
  return RunAs{pw->pw_uid, pw->pw_gid};
}

}  // namespace pennix::util
