// Per-user folders of the application on Windows, from the known-folder API: everything under
// %LOCALAPPDATA%\<id> (web data, web cache, the log), never roaming, since a web view's storage
// and a log belong to one machine.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "result.h"

namespace pennix::platform {

struct UserDirs {
  std::filesystem::path data;   // %LOCALAPPDATA%\<id>\data: web storage
  std::filesystem::path cache;  // %LOCALAPPDATA%\<id>\cache
  std::filesystem::path logs;   // %LOCALAPPDATA%\<id>\logs

  static Result<UserDirs> from_environment(const std::string& identifier);
  // The same layout under a given local application-data folder.
  static UserDirs under(const std::filesystem::path& local_app_data, const std::string& identifier);
};

// Creates `dir` (and its parents) if missing and checks that it is a real folder, not a link
// or junction to somewhere else. The profile's own permissions keep it to this user.
Result<std::monostate> ensure_private_dir(const std::filesystem::path& dir);

namespace win {
// A known folder (FOLDERID_*) of the current user.
Result<std::filesystem::path> known_folder(const void* folder_id);
// %LOCALAPPDATA% of the current user.
Result<std::filesystem::path> local_app_data();
}  // namespace win

}  // namespace pennix::platform
