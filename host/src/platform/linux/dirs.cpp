/*
 * Works out the per-user folders from environment variables, and prepares a single folder so that
 * other users are kept out. from_environment only builds paths and creates nothing on disk; that
 * is left to ensure_private_dir.
 */
#include "platform/linux/dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pennix::platform {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path base(const char* variable, const std::filesystem::path& home,
                           const char* fallback) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  return home / fallback;
}

}  // namespace

Result<UserDirs> UserDirs::from_environment(const std::string& identifier) {
  // HOME is required even when all three XDG variables are set.
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return Error{"HOME is not set to an absolute path"};
  UserDirs d;
  d.data = base("XDG_DATA_HOME", home, ".local/share") / identifier;
  d.cache = base("XDG_CACHE_HOME", home, ".cache") / identifier;
  d.logs = base("XDG_STATE_HOME", home, ".local/state") / identifier / "logs";
  return d;
}

Result<std::monostate> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return Error{"cannot create " + dir.parent_path().string() + ": " + ec.message()};
  // Only this last folder is made with mode 0700; missing parents got default permissions above.
  // An existing entry passes here and is judged by the checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Error{"cannot create " + dir.string() + ": " + std::strerror(errno)};
  struct stat st {};
  // lstat does not follow a symbolic link, so a link fails the folder test even when it points to
  // a folder.
  if (::lstat(dir.c_str(), &st) != 0)
    return Error{"cannot inspect " + dir.string() + ": " + std::strerror(errno)};
  if (!S_ISDIR(st.st_mode)) return Error{dir.string() + " is not a folder"};
  if (st.st_uid != ::getuid()) return Error{dir.string() + " belongs to another user"};
  // Mode 0755 masked with 077 leaves 055, so it is tightened; 0700 leaves 0 and is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return Error{"cannot make " + dir.string() + " private: " + std::strerror(errno)};
  return std::monostate{};
}

}  // namespace pennix::platform
