/*
 * Finds the user's local application-data folder through the shell API, lays out the application's
 * folders beneath it and prepares a folder for use. from_environment asks for the real base and
 * passes it to under, which touches no disk and so works with any base path. Nothing is created
 * until ensure_private_dir runs.
 */
#include "platform/win/dirs.h"

#include <windows.h>
// after windows.h, which they build on
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win/utf16.h"

namespace pennix::platform {

namespace win {

// folder_id must point to a KNOWNFOLDERID, as the cast cannot check it.
Result<std::filesystem::path> known_folder(const void* folder_id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(*static_cast<const KNOWNFOLDERID*>(folder_id),
                                          KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(hr) || !raw) {
    if (raw) CoTaskMemFree(raw);
    return Error{"the known folder cannot be found: " + error_text(static_cast<DWORD>(hr))};
  }
  // The path copies the text, so the shell's buffer can be freed right after; it has to go back
  // through CoTaskMemFree.
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return p;
}

Result<std::filesystem::path> local_app_data() {
  return known_folder(&FOLDERID_LocalAppData);
}

}  // namespace win

Result<UserDirs> UserDirs::from_environment(const std::string& identifier) {
  auto base = win::local_app_data();
  if (!base) return Error{base.error()};
  return under(*base, identifier);
}

UserDirs UserDirs::under(const std::filesystem::path& local_app_data,
                         const std::string& identifier) {
  // An identifier that cannot be converted falls back to the folder name "app".
  auto id = win::path_from_utf8(identifier);
  const std::filesystem::path root = local_app_data / (id ? *id : std::filesystem::path(L"app"));
  return {root / L"data", root / L"cache", root / L"logs"};
}

Result<std::monostate> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string shown = win::path_to_utf8(dir);
  if (ec) return Error{"cannot create " + shown + ": " + ec.message()};
  // For a link or junction these are the attributes of the link itself, not of its target. A
  // junction to a folder therefore passes the folder test and is caught by the reparse-point test.
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return Error{"cannot inspect " + shown + ": " + win::error_text(GetLastError())};
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error{shown + " is not a folder"};
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return Error{shown + " is a link to another place"};
  return std::monostate{};
}

}  // namespace pennix::platform
