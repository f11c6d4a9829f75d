/*
 * Decides which process is the primary by an flock on a file, then carries messages to it over a
 * Unix socket beside that file. claim yields either a primary owning both descriptors or a
 * secondary owning none. The secondary calls send, which connects and writes; the primary picks
 * the connection up with accept_peer. Both ends check the other's user id before any message bytes
 * are sent or handed on.
 */
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace pennix::platform {
namespace {

// The path must leave room for its terminating zero: with the 108-byte sun_path of Linux, 107
// bytes is the longest that fits.
Result<sockaddr_un> address_for(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof(addr.sun_path)) return Error{"socket path too long: " + s};
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// The kernel records these credentials, so the peer cannot choose what is reported. A failed query
// counts as a stranger.
bool peer_is_me(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

}  // namespace

Result<SingleInstance> SingleInstance::claim(const std::filesystem::path& dir) {
  const auto lock_path = dir / "instance.lock";
  const auto socket_path = dir / "instance.sock";
  auto addr = address_for(socket_path);
  if (!addr) return Error{addr.error()};
  // The lock lives as long as this descriptor, and the kernel drops it if the process dies, so the
  // file itself may stay behind. O_CLOEXEC keeps a started program from inheriting the descriptor
  // and holding the lock on.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return Error{"cannot open " + lock_path.string() + ": " + std::strerror(errno)};
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    if (errno != EWOULDBLOCK) return Error{"cannot lock " + lock_path.string()};
    return SingleInstance(Role::kSecondary, -1, -1, socket_path);
  }
  // We hold the lock: any socket left behind belongs to a process that is gone.
  ::unlink(socket_path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    ::close(lock_fd);
    return Error{std::string("cannot create the instance socket: ") + std::strerror(errno)};
  }
  // bind creates the socket file with permissions cut by the umask, so 077 shuts out group and
  // others from the first moment. The umask belongs to the whole process and is put back at once.
  const mode_t old_mask = ::umask(077);
  const int bound =
      ::bind(fd, reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un));
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    // Saved first, because the close calls may overwrite errno.
    const std::string why = std::strerror(errno);
    ::close(fd);
    ::close(lock_fd);
    return Error{"cannot listen on " + socket_path.string() + ": " + why};
  }
  return SingleInstance(Role::kPrimary, lock_fd, fd, socket_path);
}

// The source gives up its descriptors; otherwise its destructor would close them and delete the
// socket file under the new owner.
SingleInstance::SingleInstance(SingleInstance&& o) noexcept
    : role_(o.role_), lock_fd_(o.lock_fd_), listen_fd_(o.listen_fd_), socket_(o.socket_) {
  o.lock_fd_ = o.listen_fd_ = -1;
  o.socket_.clear();
}

SingleInstance::~SingleInstance() {
  release();
}

// The socket file is deleted while the lock is still held. In the other order, a new primary could
// bind its own socket at this path and lose it to our unlink. A second call does nothing, and a
// secondary, holding -1 twice, never removes the primary's socket.
void SingleInstance::release() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_.c_str());
    listen_fd_ = -1;
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

Result<std::monostate> SingleInstance::send(std::string_view message) const {
  auto addr = address_for(socket_);
  if (!addr) return Error{addr.error()};
  // The primary may still be starting: it takes the lock just before it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int fd = -1;
  for (;;) {
    // Each attempt uses a fresh socket, tried about every 50 ms until the deadline has passed.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{std::string("socket: ") + std::strerror(errno)};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un)) == 0)
      break;
    ::close(fd);
    if (std::chrono::steady_clock::now() > deadline)
      return Error{"the running Pennix does not answer on " + socket_.string()};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!peer_is_me(fd)) {
    ::close(fd);
    return Error{"the instance socket belongs to another user"};
  }
  size_t sent = 0;
  while (sent < message.size()) {
    // A stream socket may take only part of the data, so the loop goes on from sent. MSG_NOSIGNAL
    // turns a closed peer into an error instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(fd);
      return Error{std::string("cannot hand over: ") + std::strerror(errno)};
    }
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Wait for the primary to close its end: then it has taken the message.
  pollfd p{fd, POLLIN, 0};
  char sink[64];
  // read returns 0 once the primary closes, which ends the loop. The 5000 ms limit applies to each
  // wait.
  while (::poll(&p, 1, 5000) > 0 && ::read(fd, sink, sizeof(sink)) > 0) {
  }
  ::close(fd);
  return std::monostate{};
}

// Returns at once, as the listening socket is non-blocking. The caller owns the returned
// descriptor, which is non-blocking too.
int SingleInstance::accept_peer() const {
  if (listen_fd_ < 0) return -1;
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return -1;
  if (!peer_is_me(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace pennix::platform
