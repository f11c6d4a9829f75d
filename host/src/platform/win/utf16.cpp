/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable text. Each
 * conversion asks Windows for the length, allocates exactly that and converts in a second call;
 * malformed input is refused, not replaced. The path helpers and error_text build on these two
 * functions.
 */
#include "platform/win/utf16.h"

#include <windows.h>

#include <climits>

namespace pennix::platform::win {

Result<std::wstring> to_utf16(std::string_view utf8) {
  // Windows answers 0 for an empty input as well as for a failure, so empty text has to be settled
  // first.
  if (utf8.empty()) return std::wstring();
  // The Windows call takes its length as an int; a larger size would be cut by the cast below.
  if (utf8.size() > INT_MAX) return Error{"text too long for a Windows call"};
  const int in = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
  if (n <= 0) return Error{"text is not valid UTF-8"};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, out.data(), n);
  return out;
}

Result<std::string> to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  if (utf16.size() > INT_MAX) return Error{"text too long"};
  const int in = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), in, nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return Error{"text is not valid UTF-16"};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), in, out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call stores a new pointer in `buffer`, hence the odd cast, and the
  // caller frees it. IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are
  // supplied.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    auto utf8 = to_utf8(std::wstring_view(buffer, n));
    if (utf8) text = std::move(*utf8);
  }
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // Covers unknown codes and failed conversions, so the result is never empty: code 5 would give
  // "error 5".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace pennix::platform::win

namespace pennix::platform::win {

Result<std::filesystem::path> path_from_utf8(std::string_view utf8) {
  auto wide = to_utf16(utf8);
  if (!wide) return Error{wide.error()};
  return std::filesystem::path(std::move(*wide));
}

// A path with an unpaired surrogate, which Windows allows in file names, gives an empty string and
// no error.
std::string path_to_utf8(const std::filesystem::path& path) {
  auto utf8 = to_utf8(path.native());
  return utf8 ? std::move(*utf8) : std::string();
}

}  // namespace pennix::platform::win
