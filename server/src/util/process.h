// Running a helper program (initdb, pg_ctl) without a shell: arguments are passed as a
// vector, never parsed. When the backend runs as root the helper runs as another account,
// because PostgreSQL refuses to run as root.
#pragma once

#include <optional>
#include <string>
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

}  // namespace pennix::util
