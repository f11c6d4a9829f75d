#include "audio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>

#include "util/process.h"

namespace pennix::functions {

const char* const kRecordingFormats = "matroska,webm,ogg,mov,mp4,m4a,wav,mp3,flac,aac";

std::vector<std::string> decoder_environment() {
  return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
}

std::vector<std::pair<int, rlimit>> decoder_limits() {
  // ffmpeg maps about 300 MB of libraries before it decodes anything; decoding the longest
  // recording takes well under a second of CPU; it writes no file.
  return util::program_limits(1024ul * 1024ul * 1024ul, 30, 64, 0);
}

namespace {

std::string temp_base() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

// As root, ffmpeg runs as an unprivileged account when that account can run it and reach the
// temporary folder (checked once for each); else it keeps the backend's, which is said once.
std::optional<util::RunAs> decoder_account(const std::string& ffmpeg) {
  static const std::optional<util::RunAs> account = util::unprivileged_account_if_root();
  if (!account) return std::nullopt;
  static std::mutex mu;
  static std::map<std::string, bool> usable;
  std::lock_guard<std::mutex> lock(mu);
  const std::string base = temp_base();
  auto it = usable.find(ffmpeg + '\n' + base);
  if (it == usable.end()) {
    const bool ok = util::account_can_access(*account, {{ffmpeg, X_OK}, {base, X_OK}});
    if (!ok)
      std::cerr << "pennix-backend: ffmpeg runs as the backend's account: the unprivileged "
                   "account cannot run it or reach TMPDIR"
                << std::endl;
    it = usable.emplace(ffmpeg + '\n' + base, ok).first;
  }
  return it->second ? account : std::nullopt;
}

// A private directory (mode 0700) removed with everything in it when the object goes away.
class PrivateDir {
 public:
  PrivateDir() {
    std::string tmpl = temp_base() + "/pennix-audio-XXXXXX";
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
  // As root, the decoder runs as an unprivileged account, which owns the directory and the
  // recording (and nothing else of the backend's).
  const std::optional<util::RunAs> account = decoder_account(ffmpeg);
  const std::string input = dir.path() + "/recording";
  {
    int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      out.error = "cannot write the recording";
      return out;
    }
    bool ok = write_all(fd, data);
    if (account && (::fchown(fd, account->uid, account->gid) != 0 ||
                    ::chown(dir.path().c_str(), account->uid, account->gid) != 0))
      ok = false;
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
  // The input may only be a local file (never the network, a pipe or any other protocol) read
  // by one of the recorders' containers: playlists (HLS, DASH), concat lists and every other
  // demuxer that opens further inputs named inside a file are refused, so a crafted recording
  // cannot make ffmpeg read another file or reach the network.
  util::ConfinedProgram p;
  p.argv = {ffmpeg,      "-nostdin",          "-hide_banner", "-loglevel", "error",
            "-protocol_whitelist", "file",    "-format_whitelist", kRecordingFormats,
            "-threads",  "1",                 "-i",           "file:" + input,
            "-vn",       "-sn",               "-dn",          "-t",        limit,
            "-ac",       "1",                 "-ar",          "16000",     "-f",
            "s16le",     "-acodec",           "pcm_s16le",    "pipe:1"};
  p.env = decoder_environment();
  p.limits = decoder_limits();
  p.as = account;
  p.stdout_fd = pipefd[1];
  std::string start_error;
  const pid_t pid = util::start_confined(p, start_error);
  ::close(pipefd[1]);
  if (pid < 0) {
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
