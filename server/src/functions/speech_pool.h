// Supervision of the speech workers (pennix-speech-worker): the offline decoder is foreign
// native code that runs on user input, so it runs in child processes, like PostgreSQL's own
// backends. Each worker decodes one recording at a time; at most `max_workers` run at once and
// further requests wait their turn. A worker that dies or overruns the time limit is killed and
// reaped, that one request fails with a 5xx, and the next request gets a fresh worker. Workers
// start confined (util::start_confined): the environment and limits of the options, no
// descriptor of the backend but their socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/process.h"

namespace pennix::functions {

struct SpeechWorkerOptions {
  std::string executable;                        // pennix-speech-worker
  std::vector<std::string> args;                 // its arguments (the model's files)
  std::vector<std::string> env;                  // its whole environment, NAME=value
  std::vector<std::pair<int, rlimit>> limits;    // resource limits, set before it starts
  std::optional<util::RunAs> as;                 // the account it runs as (backend is root)
  size_t max_workers = 2;                        // decoders running at once
  std::chrono::milliseconds time_limit{30000};   // for one recording, once a worker has it
  std::chrono::milliseconds queue_limit{60000};  // waiting for a free worker
};

struct SpeechOutcome {
  std::optional<std::string> transcript;
  int status = 200;   // 502 worker died, 504 time limit, 503 no worker or busy
  std::string error;  // a message for the person who recorded
};

class SpeechWorkerPool {
 public:
  explicit SpeechWorkerPool(SpeechWorkerOptions options);
  ~SpeechWorkerPool();  // ends and reaps every worker
  SpeechWorkerPool(const SpeechWorkerPool&) = delete;
  SpeechWorkerPool& operator=(const SpeechWorkerPool&) = delete;

  // Transcribes 16 kHz mono samples with `words` added to the vocabulary. `fault` is passed to
  // the worker (honoured only by workers started for fault tests).
  SpeechOutcome transcribe(const std::vector<int16_t>& samples,
                           const std::vector<std::string>& words, const std::string& fault = {});

  // Process ids of the running workers (idle or busy).
  std::vector<pid_t> worker_pids();

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;  // our end of the socket
  };
  std::optional<Worker> acquire(SpeechOutcome& failure);
  void give_back(Worker w);
  void discard(Worker w, const char* why);
  std::optional<Worker> spawn(std::string& error);

  SpeechWorkerOptions options_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<Worker> idle_;
  std::vector<pid_t> running_;  // every live worker
  size_t starting_ = 0;         // slots taken by workers being started
};

}  // namespace pennix::functions
