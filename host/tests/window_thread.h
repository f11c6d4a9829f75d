// The window's thread in service tests: answers and events a service posts run here, in order,
// until the answer of one call arrives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "bridge/bridge.h"

namespace pennix::testing {

struct WindowThread {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> tasks;

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
    }
    ready.notify_one();
  }
  // Runs posted tasks until one call's answer arrives (bounded, so a lost answer fails).
  Result<bridge::json> call(const std::function<void(bridge::Done)>& start) {
    std::optional<Result<bridge::json>> answer;
    start([&answer](Result<bridge::json> r) { answer = std::move(r); });
    while (!answer) {
      std::unique_lock lock(mutex);
      if (!ready.wait_for(lock, std::chrono::seconds(60), [&] { return !tasks.empty(); }))
        return Error{"no answer"};
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
    }
    return std::move(*answer);
  }
};

}  // namespace pennix::testing
