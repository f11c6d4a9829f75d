/*
 * Detects a second backend in two independent ways: a trial bind on the port, and a file lock in
 * the data folder. The probe keeps nothing open, so its answer describes only that moment, while
 * the lock lasts as long as the returned object.
 */
#include "util/instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace pennix::util {

bool port_taken(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  // A host that does not resolve counts as not taken.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
  bool taken = false;
  for (addrinfo* a = list; a && !taken; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // The same option the server sets: a socket in TIME_WAIT does not count, a listener does.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Other bind errors, such as a missing permission, do not count as taken.
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE) taken = true;
    ::close(fd);
  }
  freeaddrinfo(list);
  return taken;
}

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::string& data_dir) {
  const std::string path = (std::filesystem::path(data_dir) / "backend.lock").string();
  // Close-on-exec keeps the descriptor from helper programs, which could otherwise hold the lock
  // after this process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

// Closing the descriptor gives up the lock; the file itself stays.
DataFolderLock::~DataFolderLock() {
  ::close(fd_);
}

}  // namespace pennix::util
