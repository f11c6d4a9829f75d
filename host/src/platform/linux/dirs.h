// Per-user folders of the application, after the XDG base-directory rules: web data in the data
// folder, the log in the state folder, the web cache in the cache folder.
#pragma once

#include <filesystem>
#include <string>

#include "result.h"

namespace pennix::platform {

struct UserDirs {
  std::filesystem::path data;   // $XDG_DATA_HOME/<id>: web storage and the instance socket
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<id>
  std::filesystem::path logs;   // $XDG_STATE_HOME/<id>/logs

  static Result<UserDirs> from_environment(const std::string& identifier);
};

// Creates `dir` (mode 0700) if missing and checks that it is a real folder owned by this user
// that nobody else can enter, so a socket or file inside it is ours alone.
Result<std::monostate> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace pennix::platform
