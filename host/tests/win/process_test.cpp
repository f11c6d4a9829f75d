/*
 * Checks that command-line arguments reach a started program unchanged, by having this test
 * program start copies of itself. A copy given "--echo-arguments" and a file writes what it
 * received there, and the test compares those lines with what it sent. The same round trip is made
 * through a direct spawn, a restart and the Windows shell. The child has to end, or its file be
 * complete, before the lines can be trusted, so each path has a bounded wait.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "platform/win/shell.h"
#include "platform/win/utf16.h"
#include "services/process.h"
#include "temp_folder.h"

namespace pennix::services {
namespace {

namespace fs = std::filesystem;
using platform::win::path_to_utf8;

// Waits (bounded) for a started copy of this test program to end, then reads what it echoed.
std::vector<std::string> echoed(int pid, const fs::path& file) {
  // If the process can no longer be opened, the wait is skipped and the file is read as it stands.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process) {
    // The result is not looked at: after a minute's timeout the missing lines make the caller's
    // comparison fail.
    WaitForSingleObject(process, 60000);
    CloseHandle(process);
  }
  // One line is one argument. An empty argument gives an empty line, which `getline` keeps, and
  // the last newline adds none; an argument with a newline in it would be split in two.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Arguments as a restart hands them on; the child reads them back from its own command line.
const std::vector<std::vector<std::string>> kArgumentSets = {
    {},
    {"pennix://auth/callback?code=abc&state=1"},
    {"two words", "", "tab\there"},
    {R"(say "hi")", R"(C:\Program Files\)", R"(a\\b)", R"(a\"b)", R"(end\\)"},
    {"Zo\xC3\xA9", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x92\xB8"},
};

TEST(WindowsProcess, SpawnPassesEveryArgumentUnchanged) {
  platform::win::TempFolder temp;
  const std::string self = Process::current_executable();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(fs::path(self).is_absolute());
  // Tied to the name of the test executable: renaming the build target means changing this too.
  EXPECT_TRUE(self.ends_with("host_tests_windows.exe")) << self;
  int n = 0;
  for (const auto& args : kArgumentSets) {
    // A file of its own for each child, so lines of an earlier set cannot pass for the current
    // one.
    const fs::path out = temp.path / (L"echo-\u00E9-" + std::to_wstring(++n) + L".txt");
    // The child echoes from index 3 on, so these three are absent from the expected lines.
    std::vector<std::string> argv = {self, "--echo-arguments", path_to_utf8(out)};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pid = Process::spawn(self, argv);
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_EQ(echoed(*pid, out), args);
  }
  EXPECT_FALSE(Process::spawn(path_to_utf8(temp.path / L"missing.exe"), {"missing.exe"}));
}

TEST(WindowsProcess, RestartStartsTheSameProgramWithTheSameArgumentsThenExits) {
  platform::win::TempFolder temp;
  const fs::path out = temp.path / L"restart.txt";
  const std::vector<std::string> args = {"pennix://auth/callback?code=\xC3\xA9 1", "x y"};
  // The program name here is not this executable's. An echo can only come back if the restart
  // starts the running program instead of trusting `argv[0]`.
  std::vector<std::string> argv = {"pennix.exe", "--echo-arguments", path_to_utf8(out)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> steps;
  // Both callbacks only record their call, so the test process outlives its own "exit" and can
  // check that release came first.
  Process process(
      argv, [&](int code) { steps.push_back("exit " + std::to_string(code)); },
      [&] { steps.push_back("release"); });
  auto pid = process.restart();
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_EQ(steps, (std::vector<std::string>{"release", "exit 0"}));
  EXPECT_EQ(echoed(*pid, out), args);
}

TEST(WindowsShell, OpensAProgramWithItsParameters) {
  platform::win::TempFolder temp;
  const fs::path out = temp.path / L"shell-\u0645.txt";
  // The shell takes the parameters as one string, so they are joined with quoting: "a b" must
  // arrive as one argument.
  const update::ShellOpen command{
      Process::current_executable(),
      update::join_windows_arguments({"--echo-arguments", path_to_utf8(out), "a b", "\xC3\xA9"})};
  ASSERT_TRUE(platform::win::shell_open(command));
  // ShellExecuteW gives no process id: wait (bounded) for the file to be complete.
  std::vector<std::string> lines;
  // At most 600 rounds of 100 ms, one minute. The file is read from the start each round, since an
  // earlier round may have found it absent or half written.
  for (int i = 0; i < 600 && lines.size() < 2; ++i) {
    Sleep(100);
    lines.clear();
    std::ifstream in(out, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "\xC3\xA9"}));
}

}  // namespace
}  // namespace pennix::services
