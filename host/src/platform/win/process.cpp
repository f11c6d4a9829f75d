// The process service on Windows: the same executable, by its full path, with the same
// arguments, quoted by the rules the new process's CommandLineToArgvW reads them back with.
#include "services/process.h"

#include <windows.h>

#include "platform/win/utf16.h"
#include "services/update/package.h"

namespace pennix::services {

// Returns the full path as UTF-8, or an empty string on failure, which restart checks for.
std::string Process::current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A cut-off path reports the full buffer size, so only a smaller count means it fitted.
    // Otherwise the buffer doubles from 260 characters, and the search ends after a try with
    // 33280.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() > 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  auto utf8 = platform::win::to_utf8(buffer);
  return utf8 ? std::move(*utf8) : std::string();
}

// Returns the new process id without waiting for the process to finish.
Result<int> Process::spawn(const std::string& executable, const std::vector<std::string>& argv) {
  auto exe = platform::win::to_utf16(executable);
  auto line = platform::win::to_utf16(update::join_windows_arguments(argv));
  if (!exe || !line) return Error{"process: the command line is not valid UTF-8"};
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(exe->c_str(), line->data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info))
    return Error{"process: cannot start " + executable + ": " +
                 platform::win::error_text(GetLastError())};
  // Closing these handles does not end the new process; keeping them would leak them.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(info.dwProcessId);
}

// before_restart_ runs before the new process exists, so anything it lets go of is free by then.
// exit_ is called only after a successful start; on failure this process carries on and the caller
// gets the error.
Result<int> Process::restart() const {
  const std::string& exe = executable_;
  if (exe.empty()) return Error{"process: cannot find this executable"};
  if (before_restart_) before_restart_();
  auto pid = spawn(exe, argv_);
  if (pid) exit_(0);
  return pid;
}

}  // namespace pennix::services
