// pennix-speech-worker: one offline decoder in its own process. The backend starts it with a
// connected socket on standard input and hands it one recording at a time (speech_protocol.h);
// whatever the decoder does on a recording, only this process can fall over.
//
//   pennix-speech-worker --hmm DIR --lm FILE --dict FILE --cmudict FILE
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "speech.h"
#include "speech_protocol.h"

using nlohmann::json;
namespace proto = pennix::functions::speech_protocol;

namespace {

// Blocking reads and writes of whole frames; false at the end of the stream or on an error.
bool read_frame(int fd, std::string& out) {
  auto read_all = [fd](char* p, size_t n) {
    while (n > 0) {
      ssize_t r = ::read(fd, p, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  };
  unsigned char len[4];
  if (!read_all(reinterpret_cast<char*>(len), 4)) return false;
  uint32_t n = proto::frame_length(len);
  if (n > proto::kMaxFrame) return false;
  out.resize(n);
  return read_all(out.data(), n);
}

bool write_frame(int fd, std::string_view data) {
  if (data.size() > proto::kMaxFrame) return false;
  std::string buf = proto::frame_prefix(data.size());
  buf.append(data);
  std::string_view left = buf;
  while (!left.empty()) {
    ssize_t w = ::write(fd, left.data(), left.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    left.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

// The backend starts workers with a CPU limit for their whole life (SIGXCPU ends a worker at
// it). A worker that has used most of it leaves between two recordings instead, so the limit
// never ends one in the middle of a request: the backend sees the closed socket of an idle
// worker and starts a fresh one for the next recording.
bool cpu_nearly_spent() {
  rlimit cpu{};
  if (getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_cur == RLIM_INFINITY) return false;
  rusage use{};
  if (getrusage(RUSAGE_SELF, &use) != 0) return false;
  const double used = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                      static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  // Room for the longest recording's decoding, many times over.
  const double reserve = std::min(300.0, static_cast<double>(cpu.rlim_cur) / 4);
  return used + reserve >= static_cast<double>(cpu.rlim_cur);
}

}  // namespace

int main(int argc, char** argv) {
  // Gone with the backend, even while decoding. A parent-death signal would not do: it follows
  // the backend thread that started the worker, and a worker started while answering a request
  // must outlive that request's thread. So a watchdog looks at the parent instead.
  const pid_t backend = getppid();
  if (backend == 1) return 0;
  std::thread([backend] {
    for (;;) {
      if (getppid() != backend) _exit(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }).detach();
  // A runaway decoder fails its allocation here rather than taking the machine's memory (the
  // backend sets the same limit, with the others, before it starts the worker; this covers a
  // worker started by hand).
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 &&
      (as.rlim_cur == RLIM_INFINITY || as.rlim_cur > (1ul << 30))) {
    as.rlim_cur = as.rlim_max = std::min<rlim_t>(as.rlim_max, 1ul << 30);
    setrlimit(RLIMIT_AS, &as);
  }

  pennix::functions::SphinxModel model;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--hmm")
      model.hmm = argv[i + 1];
    else if (flag == "--lm")
      model.lm = argv[i + 1];
    else if (flag == "--dict")
      model.dict = argv[i + 1];
    else if (flag == "--cmudict")
      model.cmudict = argv[i + 1];
  }
  // The socket moves off standard input and output, which point at /dev/null from here on, so
  // nothing a library prints can break a frame.
  int sock = fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (sock < 0) return 1;
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  const char* faults_env = std::getenv("PENNIX_SPEECH_TEST_FAULTS");
  const bool faults = faults_env && std::strcmp(faults_env, "1") == 0;

  pennix::functions::SphinxTranscriber transcriber(model);
  std::string header, pcm;
  while (read_frame(sock, header) && read_frame(sock, pcm)) {
    json h = json::parse(header, nullptr, false);
    std::vector<std::string> words;
    std::string fault;
    if (h.is_object()) {
      if (h.contains("words") && h["words"].is_array())
        for (const auto& w : h["words"])
          if (w.is_string()) words.push_back(w.get<std::string>());
      if (h.contains("fault") && h["fault"].is_string()) fault = h["fault"].get<std::string>();
    }
    if (faults && fault == "crash") raise(SIGSEGV);
    if (faults && fault == "hang")
      for (;;) pause();
    std::vector<int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    std::string error;
    auto text = transcriber.transcribe(samples, words, error);
    json answer = text ? json{{"transcript", *text}} : json{{"error", error}};
    if (!write_frame(sock, answer.dump())) return 0;
    if (cpu_nearly_spent()) return 0;
  }
  return 0;
}
