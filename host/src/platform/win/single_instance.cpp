/*
 * Uses the creation of a named pipe as a per-user lock and then as the channel for one message per
 * connection. claim makes the pipe or finds it taken; the primary then calls receive repeatedly,
 * while a secondary calls send once. Each end compares the other process's user SID with its own
 * before any message byte is written or read. Reads and writes are overlapped, so that finish can
 * end them on a timeout or, in receive, on the stop event. The primary's disconnect is what tells
 * the sender that its message was handled.
 */
#include "platform/win/single_instance.h"

#include <windows.h>
// after windows.h, which they build on
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/win/utf16.h"

namespace pennix::platform {
namespace {

// Limits each wait in finish and the connecting phase of send; the wait for a client in receive
// has no limit.
constexpr DWORD kWaitMs = 5000;  // a hand-over is a few bytes between two local processes

// Windows calls report failure as either null or INVALID_HANDLE_VALUE. The constructor maps both
// to null, so one test covers them and no invalid value is closed.
struct Handle {
  HANDLE h = nullptr;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) CloseHandle(h);
  }
  explicit operator bool() const { return h != nullptr; }
};

// Owns text that the SID and security descriptor conversions allocate, which has to be freed with
// LocalFree.
struct LocalText {
  wchar_t* p = nullptr;
  ~LocalText() {
    if (p) LocalFree(p);
  }
};

Result<std::wstring> token_user_sid(HANDLE token) {
  DWORD size = 0;
  // This call is meant to fail: it only reports the needed size, so the size is tested and not the
  // return value.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return Error{"cannot read the token's user: " + win::error_text(GetLastError())};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    return Error{"cannot read the token's user: " + win::error_text(GetLastError())};
  // The SID lies inside `buffer` too, so the buffer must live until the conversion is done.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LocalText text;
  if (!ConvertSidToStringSidW(user->User.Sid, &text.p))
    return Error{"cannot write the user's SID: " + win::error_text(GetLastError())};
  return std::wstring(text.p);
}

// Waits for an overlapped operation on `h`, or for `stopped`; false when it did not finish.
bool finish(HANDLE h, OVERLAPPED& ov, HANDLE stopped, DWORD& transferred) {
  // If both are signalled, the lower index is reported, so an operation that has finished wins
  // over a stop.
  HANDLE waits[2] = {ov.hEvent, stopped};
  const DWORD n = stopped ? 2 : 1;
  const DWORD r = WaitForMultipleObjects(n, waits, FALSE, kWaitMs);
  if (r != WAIT_OBJECT_0) {
    // Cancelling only asks. Until the operation has really ended, Windows may still write to `ov`
    // and to the data buffer, which live on the caller's stack, so returning earlier would corrupt
    // memory.
    CancelIoEx(h, &ov);
    GetOverlappedResult(h, &ov, &transferred, TRUE);  // let the cancelled operation end
    return false;
  }
  return GetOverlappedResult(h, &ov, &transferred, FALSE) != 0;
}

}  // namespace

namespace win {

Result<std::wstring> current_user_sid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
    return Error{"cannot open this process's token: " + error_text(GetLastError())};
  Handle token(raw);
  return token_user_sid(token.h);
}

Result<std::wstring> process_user_sid(unsigned long pid) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return Error{"cannot open process " + std::to_string(pid)};
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.h, TOKEN_QUERY, &raw))
    return Error{"cannot open the token of process " + std::to_string(pid)};
  Handle token(raw);
  return token_user_sid(token.h);
}

std::wstring pipe_security(const std::wstring& sid) {
  // Owner and a protected DACL with one entry: generic all for this user.
  return L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
}

}  // namespace win

// The SID at the end of the name gives each user a separate pipe, so two users logged on at once
// don't block each other.
Result<SingleInstance> SingleInstance::claim(const std::string& identifier) {
  auto sid = win::current_user_sid();
  if (!sid) return Error{sid.error()};
  auto id = win::to_utf16(identifier);
  if (!id) return Error{"instance name: " + id.error()};
  return claim_pipe(L"\\\\.\\pipe\\" + *id + L"." + *sid);
}

Result<SingleInstance> SingleInstance::claim_pipe(const std::wstring& name) {
  auto sid = win::current_user_sid();
  if (!sid) return Error{sid.error()};
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::pipe_security(*sid).c_str(),
                                                            SDDL_REVISION_1, &sd, nullptr))
    return Error{"cannot make the instance pipe's access list: " + win::error_text(GetLastError())};
  std::unique_ptr<void, decltype(&LocalFree)> sd_owner(sd, &LocalFree);
  // FALSE keeps child processes from inheriting the pipe; an inherited handle would hold the name
  // after this process has gone.
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  // FILE_FLAG_FIRST_PIPE_INSTANCE is the lock: creation fails if the name already exists, and the
  // system frees the name once the last handle closes, even after a crash.
  HANDLE pipe = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      kMaxMessage, 0, &sa);
  if (pipe == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // Both codes are read as "the name is taken". That doesn't show who holds it, which is why
    // send checks the server's user. A secondary keeps only the name, no handles.
    if (e == ERROR_ACCESS_DENIED || e == ERROR_PIPE_BUSY)
      return SingleInstance(Role::kSecondary, nullptr, nullptr, nullptr, name);
    return Error{"cannot create the instance pipe: " + win::error_text(e)};
  }
  // Both events are manual-reset: a stop stays set for later receive calls, and `connected` has to
  // be reset before each operation.
  HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!connected || !stopped) {
    // The text is taken first, because CloseHandle may change the last error.
    const std::string why = win::error_text(GetLastError());
    if (connected) CloseHandle(connected);
    if (stopped) CloseHandle(stopped);
    CloseHandle(pipe);
    return Error{"cannot create the instance pipe's events: " + why};
  }
  return SingleInstance(Role::kPrimary, pipe, connected, stopped, name);
}

SingleInstance::SingleInstance(SingleInstance&& o) noexcept
    : role_(o.role_),
      pipe_(o.pipe_),
      connected_(o.connected_),
      stopped_(o.stopped_),
      name_(std::move(o.name_)) {
  // Leaves the source without handles, so its destructor closes nothing.
  o.pipe_ = o.connected_ = o.stopped_ = nullptr;
}

SingleInstance::~SingleInstance() {
  release();
}

// Can be called twice, since each handle is nulled once closed. A receive on another thread works
// with copies of these handles, so call stop and let it return first.
void SingleInstance::release() {
  for (void** h : {&pipe_, &connected_, &stopped_}) {
    if (*h) CloseHandle(static_cast<HANDLE>(*h));
    *h = nullptr;
  }
}

void SingleInstance::stop() {
  if (stopped_) SetEvent(static_cast<HANDLE>(stopped_));
}

Result<std::wstring> SingleInstance::access_list() const {
  if (!pipe_) return Error{"not the first instance"};
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(static_cast<HANDLE>(pipe_), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return Error{"cannot read the pipe's access list"};
  std::unique_ptr<void, decltype(&LocalFree)> sd_owner(sd, &LocalFree);
  LocalText text;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text.p, nullptr))
    return Error{"cannot write the pipe's access list"};
  return std::wstring(text.p);
}

Result<std::monostate> SingleInstance::send(std::string_view message) const {
  // receive stops reading at a final newline. Without one it waits for more until its time limit,
  // and the sender waits with it.
  if (message.size() > kMaxMessage) return Error{"the hand-over message is too long"};
  // The primary may still be starting, or busy with another client: retry for a while.
  const ULONGLONG deadline = GetTickCount64() + kWaitMs;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (;;) {
    // SECURITY_IDENTIFICATION lets the server see who the client is but not act as that user,
    // which matters because the server is checked only after connecting.
    raw = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                      nullptr);
    if (raw != INVALID_HANDLE_VALUE) break;
    const DWORD e = GetLastError();
    if (GetTickCount64() > deadline)
      return Error{"the running Pennix does not answer: " + win::error_text(e)};
    // WaitNamedPipeW helps only while the pipe exists and is busy; if it is missing, the call
    // returns at once, and the sleep keeps the loop from spinning.
    if (e == ERROR_PIPE_BUSY)
      WaitNamedPipeW(name_.c_str(), 200);
    else
      Sleep(50);
  }
  Handle pipe(raw);
  // Only a pipe served by this same user gets the address.
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.h, &server))
    return Error{"cannot tell who serves the instance pipe"};
  auto me = win::current_user_sid();
  auto them = win::process_user_sid(server);
  if (!me || !them || *me != *them) return Error{"the instance pipe belongs to another user"};

  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Error{"cannot hand over: " + win::error_text(GetLastError())};
  OVERLAPPED ov{};
  ov.hEvent = event.h;
  DWORD done = 0;
  // An immediate success and a pending write both go on to finish, as the event is signalled in
  // either case.
  if (!WriteFile(pipe.h, message.data(), static_cast<DWORD>(message.size()), nullptr, &ov) &&
      GetLastError() != ERROR_IO_PENDING)
    return Error{"cannot hand over: " + win::error_text(GetLastError())};
  if (!finish(pipe.h, ov, nullptr, done) || done != message.size())
    return Error{"cannot hand over: the running Pennix did not take the message"};
  // Wait for the primary to drop the connection: then it has read the message.
  char sink[16];
  ResetEvent(event.h);
  ov = OVERLAPPED{};
  ov.hEvent = event.h;
  // No data is expected; the read ends when the primary disconnects. Its result is ignored because
  // the message has already been written, so a timeout here is still a success.
  if (ReadFile(pipe.h, sink, sizeof(sink), nullptr, &ov) || GetLastError() == ERROR_IO_PENDING)
    finish(pipe.h, ov, nullptr, done);
  return std::monostate{};
}

Result<std::optional<std::string>> SingleInstance::receive() {
  if (!pipe_) return Error{"not the first instance"};
  const HANDLE pipe = static_cast<HANDLE>(pipe_);
  const HANDLE event = static_cast<HANDLE>(connected_);
  const HANDLE stopped = static_cast<HANDLE>(stopped_);
  if (WaitForSingleObject(stopped, 0) == WAIT_OBJECT_0) return std::optional<std::string>();

  ResetEvent(event);
  OVERLAPPED ov{};
  ov.hEvent = event;
  // With overlapped use, false is the normal answer. ERROR_PIPE_CONNECTED means that a client
  // arrived before this call; the event is not signalled then, so there is nothing to wait for.
  if (!ConnectNamedPipe(pipe, &ov)) {
    const DWORD e = GetLastError();
    if (e == ERROR_IO_PENDING) {
      HANDLE waits[2] = {event, stopped};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &ov);
        DWORD ignored = 0;
        GetOverlappedResult(pipe, &ov, &ignored, TRUE);
        return std::optional<std::string>();
      }
      DWORD ignored = 0;
      if (!GetOverlappedResult(pipe, &ov, &ignored, FALSE)) {
        DisconnectNamedPipe(pipe);
        return Error{"instance pipe: " + win::error_text(GetLastError())};
      }
    } else if (e != ERROR_PIPE_CONNECTED) {
      return Error{"instance pipe: " + win::error_text(e)};
    }
  }
  // Runs on each return below. It discards unread data, releases the waiting sender and frees the
  // only pipe instance, without which the next receive could not connect a client.
  struct Disconnect {
    HANDLE pipe;
    ~Disconnect() { DisconnectNamedPipe(pipe); }
  } disconnect{pipe};

  // Who is on the other end? A client that cannot be checked counts as someone else.
  ULONG client = 0;
  if (!GetNamedPipeClientProcessId(pipe, &client)) return std::optional<std::string>();
  auto me = win::current_user_sid();
  auto them = win::process_user_sid(client);
  if (!me || !them || *me != *them) return std::optional<std::string>();

  std::string message;
  char buffer[1024];
  // The pipe carries bytes, not messages, so one message may arrive in several pieces of up to
  // 1024 bytes. The size test stops a client that never sends a newline, after at most one buffer
  // too many.
  while (message.size() <= kMaxMessage && (message.empty() || message.back() != '\n')) {
    ResetEvent(event);
    ov = OVERLAPPED{};
    ov.hEvent = event;
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof(buffer), nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
      break;
    // A timeout, a stop or a closed client ends the loop, but text read before that is still
    // returned.
    if (!finish(pipe, ov, stopped, got) || got == 0) break;
    message.append(buffer, got);
  }
  if (message.empty() || message.size() > kMaxMessage) return std::optional<std::string>();
  return std::optional<std::string>(std::move(message));
}

}  // namespace pennix::platform
