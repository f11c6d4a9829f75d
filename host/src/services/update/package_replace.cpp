// The atomic replacement of the installed program on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "services/update/package.h"

namespace pennix::update {

Result<bool> replace_file_atomically(const std::string& target,
                                     std::span<const std::uint8_t> data) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  struct stat old {};
  // The old file must exist, since its mode is carried over to the new one.
  if (::stat(target.c_str(), &old) != 0)
    return Error{"the installed program cannot be found: " + std::string(std::strerror(errno))};
  std::string name = ".";
  name.append(path.filename().string()).append(".update-XXXXXX");
  // The temporary file goes in the target's own folder, because rename replaces in one step only
  // within one file system. mkstemp overwrites the X characters in temp, which then holds the real
  // path.
  std::string temp = (path.parent_path() / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return Error{"cannot write next to the installed program: " +
                 std::string(std::strerror(errno))};
  auto fail = [&](const std::string& what) -> Result<bool> {
    // Read first, because close and unlink may change errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return Error{what + ": " + reason};
  };
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the new program");
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    written += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable and writable by its owner only, so without this the new
  // program could not be executed.
  if (::fchmod(fd, old.st_mode & 07777) != 0) return fail("cannot set the new program's mode");
  // The contents must reach the disk before the rename, or a crash could leave the target name on
  // an incomplete file.
  if (::fsync(fd) != 0) return fail("cannot store the new program");
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Error{"cannot store the new program: " + std::string(std::strerror(errno))};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return Error{"cannot replace the installed program: " + reason};
  }
  // Syncing the folder makes the rename itself durable. Failure is ignored, as the new program is
  // already in place.
  if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace pennix::update
