// One running window per user on Windows, the counterpart of the Linux socket hand-over: the
// first start owns a named pipe whose name carries the user's SID and whose security descriptor
// lets only that user in (remote clients refused); a second start hands its message
// (platform/handover.h) to it and ends. Both ends check the other's user: the second start
// refuses a pipe served by anyone else (a squatter), the first a client of anyone else.
#pragma once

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

  // Primary when this process created the first instance of the user's pipe, secondary when
  // another process holds it.
  static Result<SingleInstance> claim(const std::string& identifier);
  // The same on a pipe of a given name (\\.\pipe\...).
  static Result<SingleInstance> claim_pipe(const std::wstring& pipe_name);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  const std::wstring& pipe_name() const { return name_; }

  // Secondary: delivers one message and waits (bounded) until the primary has read it.
  Result<std::monostate> send(std::string_view message) const;

  // Primary: waits for the next client and answers its message; nullopt when `stop` was called,
  // or the client is not this user or sent nothing readable (that client is dropped unread).
  // Runs on a thread of its own in the window.
  Result<std::optional<std::string>> receive();

  // Primary: makes a waiting `receive` return (from any thread).
  void stop();

  // Primary: the access list the pipe really carries, as SDDL (what the system applied).
  Result<std::wstring> access_list() const;

  // Closes the pipe, so a new process can take over.
  void release();

 private:
  SingleInstance(Role role, void* pipe, void* connected, void* stopped, std::wstring name)
      : role_(role),
        pipe_(pipe),
        connected_(connected),
        stopped_(stopped),
        name_(std::move(name)) {}

  Role role_;
  void* pipe_ = nullptr;       // HANDLE of the pipe (primary)
  void* connected_ = nullptr;  // event: a client connected / a read finished
  void* stopped_ = nullptr;    // event: stop() was called
  std::wstring name_;
};

namespace win {
// The current user's SID as text ("S-1-5-21-...").
Result<std::wstring> current_user_sid();
// The SID of the user a process runs as; an error when it cannot be read (then it counts as
// someone else).
Result<std::wstring> process_user_sid(unsigned long pid);
// The security descriptor of the pipe, as SDDL: full access for `sid`, no one else, no
// inheritance.
std::wstring pipe_security(const std::wstring& sid);
}  // namespace win

}  // namespace pennix::platform
