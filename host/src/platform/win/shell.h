// The shell's side of the host services on Windows: the program's own arguments (in UTF-8, from
// the UTF-16 command line, not the ANSI argv), opening an address with its default handler,
// and the update's last step: the verified download put in a new temporary folder as an
// installer and started through the shell with its command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"
#include "services/update/package.h"

namespace pennix::platform::win {

// argv[0] included.
std::vector<std::string> arguments();

// ShellExecuteW's "open" on the address (the caller has checked the scope).
Result<std::monostate> open_with_shell(std::string_view address);

// A new, empty folder under the user's temporary folder (GetTempPathW), named after `prefix`.
Result<std::filesystem::path> new_temp_folder(std::string_view prefix);
// The system folder (where msiexec.exe lives).
Result<std::filesystem::path> system_folder();

// Writes the installer a verified download holds into `folder`: an executable as an ".exe"
// file, an MSI package as an ".msi" file, or the first ".exe"/".msi" inside a ZIP archive under
// its own name. Anything else is refused before a byte is written.
Result<std::filesystem::path> write_installer(std::span<const std::uint8_t> verified,
                                              const std::filesystem::path& folder);

// The shell command that runs the installer passively and then starts the program again with
// `app_args` (its own start arguments, argv[0] excluded): NSIS options for an ".exe", msiexec
// for an ".msi".
Result<update::ShellOpen> installer_command(const std::filesystem::path& installer,
                                            const std::vector<std::string>& app_args,
                                            const std::filesystem::path& system_dir);

// ShellExecuteW "open", shown normally.
Result<std::monostate> shell_open(const update::ShellOpen& command);

// All of it: temporary folder, installer, command, start. The caller then ends the program
// with exit status 0.
Result<std::monostate> start_installer(std::span<const std::uint8_t> verified,
                                       const std::vector<std::string>& app_args);

}  // namespace pennix::platform::win
