// What a verified download holds and how it becomes the installed program: ZIP archives read in
// memory without trusting entry names, the installer command lines of Windows, and the atomic
// replacement of the executable on Linux.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace pennix::update {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { kZip, kWindowsExe, kMsi, kElf, kUnknown };
Kind sniff(std::span<const std::uint8_t> data);

struct Packed {
  std::string name;  // base name of the entry
  Bytes data;
};

// The first regular file of the archive whose name ends with one of `suffixes` (or whose base
// name equals one of them when it has no dot). An archive with any absolute, "..", backslash
// or drive-letter entry name is refused as a whole; entries larger than `max_size` too.
Result<Packed> find_in_zip(std::span<const std::uint8_t> archive,
                           const std::vector<std::string>& suffixes,
                           std::uint64_t max_size = std::uint64_t{1} << 30);

// An entry name that stays inside the folder it is unpacked to: not absolute, no "..", no
// backslash, no drive letter, no NUL.
bool safe_entry_name(std::string_view name);
// Whether a base name ends with one of `suffixes` (".exe") or equals one without a dot.
bool matches_name(std::string_view base, const std::vector<std::string>& suffixes);

// One argument quoted for a Windows command line (CommandLineToArgvW rules).
std::string quote_windows_argument(std::string_view arg);
std::string join_windows_arguments(const std::vector<std::string>& args);

struct ShellOpen {
  std::string file;
  std::string parameters;
};

// The NSIS installer, passive, restarting the program with its own start arguments.
ShellOpen nsis_install(const std::string& installer, const std::vector<std::string>& app_args);
// An MSI package through msiexec, passive, relaunching the program with its start arguments.
ShellOpen msi_install(const std::string& package, const std::vector<std::string>& app_args,
                      const std::string& system_dir);

// Writes `data` next to `target` and renames it over `target` in one step, keeping the mode of
// the old file; on any failure `target` is left as it was.
Result<bool> replace_file_atomically(const std::string& target, std::span<const std::uint8_t> data);

}  // namespace pennix::update
