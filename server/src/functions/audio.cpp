#include "audio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace pennix::functions {
namespace {

// A private directory (mode 0700) removed with everything in it when the object goes away.
class PrivateDir {
 public:
  PrivateDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pennix-audio-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~PrivateDir() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

}  // namespace

DecodedAudio decode_to_pcm16k(std::string_view data, double max_seconds,
                              const std::string& ffmpeg) {
  DecodedAudio out;
  if (data.empty()) {
    out.error = "empty recording";
    return out;
  }
  PrivateDir dir;
  if (dir.path().empty()) {
    out.error = "no temporary directory";
    return out;
  }
  const std::string input = dir.path() + "/recording";
  {
    int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      out.error = "cannot write the recording";
      return out;
    }
    bool ok = write_all(fd, data);
    ::close(fd);
    if (!ok) {
      out.error = "cannot write the recording";
      return out;
    }
  }
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    out.error = "cannot start the decoder";
    return out;
  }
  // decode a little more than the limit so that "too long" can be told from "exactly at it"
  const std::string limit = std::to_string(max_seconds + 1.0);
  std::vector<std::string> args = {
      ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error",   "-i",        input,
      "-vn",  "-sn",      "-dn",          "-t",        limit,     "-ac",       "1",
      "-ar",  "16000",    "-f",           "s16le",     "-acodec", "pcm_s16le", "pipe:1"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, ffmpeg.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    out.error = "the audio decoder is not available";
    return out;
  }
  std::string pcm;
  const size_t cap = static_cast<size_t>((max_seconds + 1.0) * kSampleRate * 2) + 4096;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[65536];
  bool timed_out = false;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    int pr = ::poll(&p, 1, static_cast<int>(left.count()));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) {
      timed_out = pr == 0;
      break;
    }
    ssize_t r = ::read(pipefd[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (pcm.size() < cap) pcm.append(buf, static_cast<size_t>(r));
  }
  ::close(pipefd[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    out.error = "decoding took too long";
    return out;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || pcm.size() < 2) {
    out.error = "the recording could not be decoded";
    return out;
  }
  out.samples.resize(pcm.size() / 2);
  std::memcpy(out.samples.data(), pcm.data(), out.samples.size() * 2);
  // a codec's padding can run a few milliseconds past the recorder's stop
  out.too_long = out.seconds() > max_seconds + 0.5;
  out.ok = true;
  return out;
}

}  // namespace pennix::functions
