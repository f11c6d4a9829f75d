// The one conversion pair at the Windows API border: the host keeps UTF-8 everywhere, every
// wide-character call gets UTF-16 made here, and every answer comes back through here.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace pennix::platform::win {

// Invalid UTF-8 (or UTF-16) is an error, never silently replaced: a mangled path or address
// must not reach the system.
Result<std::wstring> to_utf16(std::string_view utf8);
Result<std::string> to_utf8(std::wstring_view utf16);

// The text of a Windows error code (GetLastError), in UTF-8, without the trailing line break.
std::string error_text(unsigned long code);

}  // namespace pennix::platform::win

#include <filesystem>

namespace pennix::platform::win {

// Paths: on Windows a std::filesystem::path made from a narrow string reads it in the ANSI code
// page, which mangles every name outside it; these go through UTF-16 instead.
Result<std::filesystem::path> path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace pennix::platform::win
