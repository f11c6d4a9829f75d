/*
 * Runs recordings through a bounded set of child processes, each reached over one end of a socket
 * pair. A request takes a worker, idle or newly started, sends it two frames, waits for one JSON
 * frame and maps the result to a transcript or a 5xx status. A worker goes back to the idle list
 * only after its answer parsed as a JSON object; otherwise it is killed and reaped. One mutex
 * guards the idle list, the list of live pids and the count of workers being started, and it is
 * released during starting, reaping and socket traffic on the request path.
 */
#include "speech_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "speech_protocol.h"

namespace pennix::functions {

namespace proto = speech_protocol;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kDiedMessage =
    "The speech recogniser failed on this recording. Please try again.";
constexpr const char* kTooLongMessage =
    "Transcribing the recording took too long. Please try again.";
constexpr const char* kBusyMessage = "The speech recogniser is busy. Please try again in a moment.";
constexpr const char* kNoWorkerMessage = "The speech recogniser could not be started.";

// Clamps to 0..60000, so the cast to int cannot overflow. Callers loop and check the deadline
// themselves, so with 90 s left poll may wake after 60 s and is simply entered again.
int ms_left(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// `closed` also stands for socket errors and an oversized frame: in each case the stream can't be
// used any further.
enum class Io { ok, closed, timed_out };

Io send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a dead worker into EPIPE; without it SIGPIPE would by default
    // end the whole backend.
    ssize_t w = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      data.remove_prefix(static_cast<size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Io::closed;
    if (Clock::now() >= deadline) return Io::timed_out;
    pollfd p{fd, POLLOUT, 0};
    int pr = ::poll(&p, 1, ms_left(deadline));
    if (pr < 0 && errno != EINTR) return Io::closed;
  }
  return Io::ok;
}

Io recv_exact(int fd, char* out, size_t n, Clock::time_point deadline) {
  while (n > 0) {
    ssize_t r = ::recv(fd, out, n, MSG_DONTWAIT);
    if (r > 0) {
      out += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return Io::closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::closed;
    if (Clock::now() >= deadline) return Io::timed_out;
    pollfd p{fd, POLLIN, 0};
    int pr = ::poll(&p, 1, ms_left(deadline));
    if (pr < 0 && errno != EINTR) return Io::closed;
  }
  return Io::ok;
}

Io recv_frame(int fd, std::string& out, Clock::time_point deadline) {
  unsigned char len[4];
  Io io = recv_exact(fd, reinterpret_cast<char*>(len), 4, deadline);
  if (io != Io::ok) return io;
  uint32_t n = proto::frame_length(len);
  // Checked before the resize, so a bad length cannot make the backend allocate up to 4 GiB.
  if (n > proto::kMaxFrame) return Io::closed;
  out.resize(n);
  return recv_exact(fd, out.data(), n, deadline);
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

SpeechWorkerPool::SpeechWorkerPool(SpeechWorkerOptions options) : options_(std::move(options)) {
  // With zero slots no worker could start, and each request would wait out the queue limit.
  if (options_.max_workers == 0) options_.max_workers = 1;
}

SpeechWorkerPool::~SpeechWorkerPool() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& w : idle_) ::close(w.fd);
  // Idle workers are listed here too, since a pid stays in `running_` from its start until it is
  // discarded.
  for (pid_t pid : running_) {
    ::kill(pid, SIGKILL);
    int status = 0;
    reap(pid, status);
  }
}

std::vector<pid_t> SpeechWorkerPool::worker_pids() {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

std::optional<SpeechWorkerPool::Worker> SpeechWorkerPool::spawn(std::string& error) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    error = "no socket for the speech worker";
    return std::nullopt;
  }
  util::ConfinedProgram p;
  p.argv = {options_.executable};
  p.argv.insert(p.argv.end(), options_.args.begin(), options_.args.end());
  p.env = options_.env;
  p.limits = options_.limits;
  p.as = options_.as;
  p.stdin_fd = sv[1];  // standard output and error: /dev/null
  std::string start_error;
  // The parent's copy of sv[1] is closed right after the start. While it stayed open, the worker's
  // death would not show as end of stream on sv[0].
  const pid_t pid = util::start_confined(p, start_error);
  ::close(sv[1]);
  if (pid < 0) {
    ::close(sv[0]);
    error = "the speech worker could not be started: " + start_error;
    return std::nullopt;
  }
  int flags = ::fcntl(sv[0], F_GETFL);
  ::fcntl(sv[0], F_SETFL, flags | O_NONBLOCK);
  return Worker{pid, sv[0]};
}

std::optional<SpeechWorkerPool::Worker> SpeechWorkerPool::acquire(SpeechOutcome& failure) {
  std::unique_lock<std::mutex> lock(mu_);
  const auto deadline = Clock::now() + options_.queue_limit;
  while (true) {
    // An idle worker has nothing to say: a readable socket means it has gone (killed from
    // outside, out of memory). Such workers are reaped and replaced before they can fail a
    // request.
    std::vector<Worker> gone;
    for (auto it = idle_.begin(); it != idle_.end();) {
      pollfd p{it->fd, POLLIN, 0};
      if (::poll(&p, 1, 0) != 0) {
        gone.push_back(*it);
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
    if (!gone.empty()) {
      // `discard` locks `mu_` itself, so holding it here would deadlock. Other threads may change
      // the lists meanwhile, hence the fresh pass.
      lock.unlock();
      for (auto& w : gone) discard(w, "had stopped while idle");
      lock.lock();
      continue;
    }
    if (!idle_.empty()) {
      Worker w = idle_.back();
      idle_.pop_back();
      return w;
    }
    if (running_.size() + starting_ < options_.max_workers) {
      // Reserves the slot while the lock is off during the start. With max_workers 2, one running
      // and one starting make 1 + 1 = 2, so a third request waits instead of starting a third
      // process.
      ++starting_;
      lock.unlock();
      std::string error;
      auto w = spawn(error);
      lock.lock();
      --starting_;
      if (!w) {
        freed_.notify_one();
        std::cerr << "pennix-backend: " << error << std::endl;
        failure = {std::nullopt, 503, kNoWorkerMessage};
        return std::nullopt;
      }
      running_.push_back(w->pid);
      return w;
    }
    // After a timeout the state is looked at once more: a worker or slot freed at that very moment
    // is still taken on the next pass.
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
        running_.size() + starting_ >= options_.max_workers) {
      failure = {std::nullopt, 503, kBusyMessage};
      return std::nullopt;
    }
  }
}

void SpeechWorkerPool::give_back(Worker w) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(w);
  }
  freed_.notify_one();
}

// Call without `mu_` held. The kill comes before the wait, so a hung worker cannot block it, and
// the slot is freed only once the process is gone. A worker that had already exited keeps its own
// status, so the log shows the original cause.
void SpeechWorkerPool::discard(Worker w, const char* why) {
  ::kill(w.pid, SIGKILL);
  ::close(w.fd);
  int status = 0;
  reap(w.pid, status);
  std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "exit status " + std::to_string(WEXITSTATUS(status));
  // Only the process and why: nothing of the recording.
  std::cerr << "pennix-backend: speech worker " << w.pid << " " << why << " (" << how
            << "); a new one takes the next recording" << std::endl;
  {
    std::lock_guard<std::mutex> lock(mu_);
    running_.erase(std::remove(running_.begin(), running_.end(), w.pid), running_.end());
  }
  freed_.notify_one();
}

SpeechOutcome SpeechWorkerPool::transcribe(const std::vector<int16_t>& samples,
                                           const std::vector<std::string>& words,
                                           const std::string& fault) {
  SpeechOutcome out;
  auto w = acquire(out);
  if (!w) return out;

  nlohmann::json header = {{"words", words}};
  if (!fault.empty()) header["fault"] = fault;
  const std::string h = header.dump();
  const size_t pcm_bytes = samples.size() * sizeof(int16_t);
  // One second of audio is 16000 samples, 32000 bytes (0x7D00), so its prefix is 00 7D 00 00.
  std::string message = proto::frame_prefix(h.size()) + h + proto::frame_prefix(pcm_bytes);
  message.append(reinterpret_cast<const char*>(samples.data()), pcm_bytes);

  // Starts after a worker is acquired, so queueing doesn't count; sending and receiving share this
  // one limit.
  const auto deadline = Clock::now() + options_.time_limit;
  std::string answer;
  Io io = send_all(w->fd, message, deadline);
  if (io == Io::ok) io = recv_frame(w->fd, answer, deadline);
  if (io == Io::timed_out) {
    // The worker might still answer later, and if reused, that answer would reach the next
    // request.
    discard(*w, "overran the time limit and was stopped");
    return {std::nullopt, 504, kTooLongMessage};
  }
  if (io == Io::closed) {
    discard(*w, "stopped while decoding");
    return {std::nullopt, 502, kDiedMessage};
  }
  // With exceptions off, malformed text gives a discarded value, which is not an object and fails
  // the next check.
  auto j = nlohmann::json::parse(answer, nullptr, false);
  if (!j.is_object()) {
    discard(*w, "answered out of turn");
    return {std::nullopt, 502, kDiedMessage};
  }
  // An error answer keeps the worker too: the exchange was complete, so the stream is ready for
  // another request.
  give_back(*w);
  if (j.contains("transcript") && j["transcript"].is_string()) {
    out.transcript = j["transcript"].get<std::string>();
    return out;
  }
  out.status = 503;
  out.error = j.value("error", std::string("Transcription is not available."));
  return out;
}

}  // namespace pennix::functions
