// Running a helper program (initdb, pg_ctl) without a shell: arguments are passed as a
// vector, never parsed. When the backend runs as root the helper runs as another account,
// because PostgreSQL refuses to run as root.
//
// Programs that work on what users send (ffmpeg, the speech worker) start confined instead
// (start_confined): a given environment and nothing else, resource limits, no descriptor of the
// backend but the three standard ones, no new privileges, and when the backend is root an
// unprivileged account.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pennix::util {

struct RunAs {
  unsigned uid = 0;
  unsigned gid = 0;
};

// Runs argv[0] with the given arguments, waits, and returns its exit status (-1 when it could
// not be started). Output goes to `log_path` when given, else is discarded.
int run_program(const std::vector<std::string>& argv, const std::optional<RunAs>& as,
                const std::string& log_path = {});

// Starts argv[0] without waiting and returns its process id (-1 on failure). The child gets
// `parent_death_signal` when this process ends, however it ends, so it cannot outlive it.
int spawn_program(const std::vector<std::string>& argv, const std::optional<RunAs>& as,
                  const std::string& log_path, int parent_death_signal);

// The account to run PostgreSQL as when the current process is root ("postgres" when present).
std::optional<RunAs> postgres_account_if_root();

// The account to run programs that handle user input as when the current process is root:
// "nobody" (with its group), never the database's account; nullopt when not root or there is
// no such account.
std::optional<RunAs> unprivileged_account_if_root();

// Whether `as` may access each path with the access(2) mode given (R_OK, W_OK, X_OK), checked
// by a child process running as that account (permissions, ACLs and every directory above).
bool account_can_access(const RunAs& as, const std::vector<std::pair<std::string, int>>& paths);

struct ConfinedProgram {
  std::vector<std::string> argv;  // argv[0] is the program's path (no PATH search)
  std::vector<std::string> env;   // the whole environment, NAME=value
  // Resource limits set in the child before exec (soft and hard).
  std::vector<std::pair<int, rlimit>> limits;
  std::optional<RunAs> as;  // the account to run as (only when root)
  // Descriptors for standard input, output and error; -1 is /dev/null. Every other descriptor
  // is closed in the child.
  int stdin_fd = -1, stdout_fd = -1, stderr_fd = -1;
};

// Forks and execs `p`; between the two only async-signal-safe calls run (the backend has
// threads): signal mask and dispositions back to the defaults, standard descriptors, limits,
// no new privileges, the account, every other descriptor closed, execve. Returns the child's
// process id, or -1 with `error` set when the program could not be started (exec failures are
// reported back through a pipe, so a missing or unreadable program is seen here).
pid_t start_confined(const ConfinedProgram& p, std::string& error);

// The limits for a program: address space and CPU seconds (0 leaves one unchanged), open
// descriptors, largest file it may write (0: none) and no core files.
std::vector<std::pair<int, rlimit>> program_limits(rlim_t address_space_bytes, rlim_t cpu_seconds,
                                                   rlim_t open_files, rlim_t file_size_bytes);

}  // namespace pennix::util
