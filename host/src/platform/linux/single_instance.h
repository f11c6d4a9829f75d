// One running window per user on Linux: two web views on one web-data folder drift apart, so a
// second start hands its work to the first over a local socket in the user's private data folder
// and ends. The first start holds a lock on that folder for as long as it runs.
//
// Wire format: platform/handover.h. The receiver checks the peer's user id before reading.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/handover.h"
#include "result.h"

namespace pennix::platform {

class SingleInstance {
 public:
  enum class Role { kPrimary, kSecondary };

  // Takes the lock in `dir` (which must already be private): primary, with a listening socket;
  // or secondary, when another process holds it.
  static Result<SingleInstance> claim(const std::filesystem::path& dir);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  int listen_fd() const { return listen_fd_; }
  const std::filesystem::path& socket_path() const { return socket_; }

  // Secondary: delivers one message and waits (bounded) until the primary has read it.
  Result<std::monostate> send(std::string_view message) const;

  // Primary: accepts one pending connection whose peer is this user; -1 when there is none or
  // the peer is someone else (that connection is closed unread).
  int accept_peer() const;

  // Primary: closes the socket and drops the lock, so a new process can take over.
  void release();

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd, std::filesystem::path socket)
      : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)) {}

  Role role_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_;
};

}  // namespace pennix::platform
