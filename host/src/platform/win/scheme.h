// Registration of a URL scheme for the current user (HKCU\Software\Classes\<scheme>), so that
// opening "<scheme>:..." starts the program with the address as its only argument. The installer
// writes the same entries; this is the code both it and the tests go through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "result.h"

namespace pennix::platform::win {

inline constexpr std::wstring_view kUserClasses = L"Software\\Classes";

// The command the shell runs: the executable, quoted, and the address as one argument.
std::wstring scheme_command(const std::filesystem::path& executable);

// A scheme name as URLs allow it (a letter, then letters, digits, "+", "-", "."); anything
// else is refused before it can become a registry path.
bool valid_scheme(std::string_view scheme);

// Writes (or overwrites) the entries under HKEY_CURRENT_USER\<classes>\<scheme>.
Result<std::monostate> register_scheme(std::string_view scheme, std::string_view product,
                                       const std::filesystem::path& executable,
                                       std::wstring_view classes = kUserClasses);
// Removes them; a scheme that was never registered is no failure.
Result<std::monostate> unregister_scheme(std::string_view scheme,
                                         std::wstring_view classes = kUserClasses);

// One string value read back from HKEY_CURRENT_USER (empty `name`: the key's default value);
// nullopt when the key or value is missing.
Result<std::optional<std::string>> read_user_string(std::wstring_view key, std::wstring_view name);

}  // namespace pennix::platform::win
