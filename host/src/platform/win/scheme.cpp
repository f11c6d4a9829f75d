/*
 * Ties a URL scheme to a program in the current user's registry, removes it again and reads single
 * values back. register_scheme checks its input, builds a table of keys and values and passes each
 * row to set_string, which opens the key, writes and closes it. register_scheme and
 * unregister_scheme both build a key path from the scheme, so valid_scheme has to pass first.
 * Failures come back as text, and no state is kept between calls.
 */
#include "platform/win/scheme.h"

#include <windows.h>

#include "platform/win/utf16.h"

namespace pennix::platform::win {
namespace {

struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

// Creates the key with its missing parents, or opens it if it exists, then sets one string; a null
// `name` sets the key's default value.
Result<std::monostate> set_string(HKEY root, const std::wstring& subkey, const wchar_t* name,
                                  const std::wstring& value) {
  Key key;
  LSTATUS rc = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, &key.h, nullptr);
  if (rc != ERROR_SUCCESS)
    return Error{"cannot create a registry key: " + error_text(static_cast<DWORD>(rc))};
  // The size is in bytes and includes the terminating null: "ab" gives (2 + 1) * 2 = 6.
  rc = RegSetValueExW(key.h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS)
    return Error{"cannot write a registry value: " + error_text(static_cast<DWORD>(rc))};
  return std::monostate{};
}

}  // namespace

std::wstring scheme_command(const std::filesystem::path& executable) {
  return L"\"" + executable.native() + L"\" \"%1\"";
}

// No backslash can pass, so the scheme stays one single key below `classes`; unregister_scheme
// deletes a whole tree there and depends on it. The empty check must come before front().
bool valid_scheme(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(s.front())) return false;
  for (const char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  return true;
}

Result<std::monostate> register_scheme(std::string_view scheme, std::string_view product,
                                       const std::filesystem::path& executable,
                                       std::wstring_view classes) {
  if (!valid_scheme(scheme)) return Error{"not a URL scheme: " + std::string(scheme)};
  if (!executable.is_absolute()) return Error{"the program path must be absolute"};
  const auto wide_scheme = to_utf16(scheme);
  const auto wide_product = to_utf16(product);
  if (!wide_scheme || !wide_product) return Error{"the scheme or product is not valid UTF-8"};
  const std::wstring base = std::wstring(classes) + L"\\" + *wide_scheme;
  const std::pair<std::wstring, std::pair<const wchar_t*, std::wstring>> values[] = {
      {base, {nullptr, L"URL:" + *wide_product}},
      {base, {L"URL Protocol", L""}},
      {base + L"\\DefaultIcon", {nullptr, L"\"" + executable.native() + L"\",0"}},
      {base + L"\\shell\\open\\command", {nullptr, scheme_command(executable)}},
  };
  // Stops at the first failure and leaves the values already written; a repeated call overwrites
  // them.
  for (const auto& [key, value] : values)
    if (auto ok = set_string(HKEY_CURRENT_USER, key, value.first, value.second); !ok) return ok;
  return std::monostate{};
}

Result<std::monostate> unregister_scheme(std::string_view scheme, std::wstring_view classes) {
  if (!valid_scheme(scheme)) return Error{"not a URL scheme: " + std::string(scheme)};
  const auto wide_scheme = to_utf16(scheme);
  if (!wide_scheme) return Error{wide_scheme.error()};
  const std::wstring base = std::wstring(classes) + L"\\" + *wide_scheme;
  const LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    return Error{"cannot remove the scheme's registry entries: " +
                 error_text(static_cast<DWORD>(rc))};
  return std::monostate{};
}

Result<std::optional<std::string>> read_user_string(std::wstring_view key, std::wstring_view name) {
  const std::wstring k(key), n(name);
  const wchar_t* value = n.empty() ? nullptr : n.c_str();
  DWORD bytes = 0;
  LSTATUS rc =
      RegGetValueW(HKEY_CURRENT_USER, k.c_str(), value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  if (rc == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
  if (rc != ERROR_SUCCESS)
    return Error{"cannot read a registry value: " + error_text(static_cast<DWORD>(rc))};
  // "ab" is reported as 6 bytes with its null, so 6 / 2 + 1 = 4 characters are reserved, one to
  // spare. A value that outgrows this before the second call gives an error, not a cut text.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  rc = RegGetValueW(HKEY_CURRENT_USER, k.c_str(), value, RRF_RT_REG_SZ, nullptr, text.data(),
                    &bytes);
  if (rc != ERROR_SUCCESS)
    return Error{"cannot read a registry value: " + error_text(static_cast<DWORD>(rc))};
  // Drops the terminator and the spare characters, which would otherwise become part of the
  // result.
  text.resize(wcsnlen(text.c_str(), text.size()));
  auto utf8 = to_utf8(text);
  if (!utf8) return Error{utf8.error()};
  return std::optional<std::string>(std::move(*utf8));
}

}  // namespace pennix::platform::win
