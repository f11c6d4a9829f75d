/*
 * Runs update checks, downloads and installs on detached threads and posts their results through
 * post_. A check that finds an update stores it in found_ under a new rid; download() and
 * install() look that rid up through pending(), which marks the entry busy until the work ends.
 * download() leaves the bytes in the entry and install() takes them from there, so a download must
 * come first. mutex_ guards the map, the rid counter and the entries' changing fields.
 */
#include "services/update.h"

#include <thread>

namespace pennix::services {

using bridge::json;

UpdateService::UpdateService(config::UpdateSettings settings, std::string running_version,
                             std::unique_ptr<update::Http> http, Post post,
                             const bridge::Events* events, Install install)
    : http_(std::move(http)),
      updater_(std::move(settings), update::this_build(std::move(running_version)), *http_),
      post_(std::move(post)),
      events_(events),
      install_(std::move(install)) {}

UpdateService::~UpdateService() = default;

void UpdateService::run(std::function<void()> work) {
  // The program may end while a transfer runs (an install ends it on purpose); nothing waits.
  std::thread(std::move(work)).detach();
}

void UpdateService::check(bridge::Done done) {
  run([this, done] {
    auto result = updater_.check();
    Result<json> answer = json(nullptr);
    if (!result) {
      answer = Error{result.error()};
    } else if (result->has_value()) {
      const update::Found& found = **result;
      std::string rid;
      {
        std::lock_guard lock(mutex_);
        rid = std::to_string(next_rid_++);
        // Each find gets its own rid, "1", then "2", so an earlier one stays usable after a new
        // check.
        found_[rid] = std::make_shared<Pending>(Pending{found, std::nullopt, false});
      }
      json value = {{"rid", rid},
                    {"version", found.version},
                    {"currentVersion", updater_.target().current_version},
                    {"body", found.notes ? json(*found.notes) : json(nullptr)},
                    {"date", found.pub_date ? json(*found.pub_date) : json(nullptr)}};
      answer = value;
    }
    post_([done, answer] { done(answer); });
  });
}

// Looking up and claiming happen under one lock, so two requests for a rid cannot both get it. On
// success the caller must clear busy when its work ends; on refusal the result is null and error
// says why.
std::shared_ptr<UpdateService::Pending> UpdateService::pending(const json& args,
                                                               std::string& error) {
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_string()) {
    error = "missing text argument \"rid\"";
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  const auto it = found_.find(args["rid"].get<std::string>());
  if (it == found_.end()) {
    error = "no such update; check for updates again";
    return nullptr;
  }
  if (it->second->busy) {
    error = "this update is already being downloaded";
    return nullptr;
  }
  it->second->busy = true;
  return it->second;
}

void UpdateService::download(const json& args, bridge::Done done) {
  std::string error;
  auto item = pending(args, error);
  // A refused request is answered at once on the caller's thread, without post_.
  if (!item) return done(Error{error});
  const std::string channel = args.contains("channel") && args["channel"].is_string()
                                  ? args["channel"].get<std::string>()
                                  : "";
  run([this, item, channel, done] {
    auto emit = [this, channel](const char* name, json data) {
      json payload = {{"channel", channel}, {"event", name}, {"data", std::move(data)}};
      // The payload is captured by value because the worker may move on before the posted task
      // runs.
      post_([this, payload] {
        if (events_) events_->emit(kUpdateProgressEvent, payload);
      });
    };
    auto bytes = updater_.download(item->found.download, [&](const update::ProgressEvent& e) {
      switch (e.kind) {
        case update::ProgressEvent::Kind::kStarted:
          emit("Started",
               {{"contentLength", e.content_length ? json(*e.content_length) : json(nullptr)}});
          break;
        case update::ProgressEvent::Kind::kProgress:
          emit("Progress", {{"chunkLength", e.chunk_length}});
          break;
        case update::ProgressEvent::Kind::kFinished:
          emit("Finished", json::object());
          break;
      }
    });
    Result<json> answer = json(nullptr);
    {
      std::lock_guard lock(mutex_);
      // busy is cleared before the answer is posted: download_and_install() calls install() from
      // that answer, and pending() would refuse it otherwise. A failed download leaves earlier
      // bytes as they were.
      item->busy = false;
      if (bytes)
        item->verified = std::move(bytes).value();
      else
        answer = Error{bytes.error()};
    }
    post_([done, answer] { done(answer); });
  });
}

void UpdateService::install(const json& args, bridge::Done done) {
  std::string error;
  auto item = pending(args, error);
  if (!item) return done(Error{error});
  run([this, item, done] {
    std::optional<update::Bytes> verified;
    {
      std::lock_guard lock(mutex_);
      // A copy, so the entry keeps its bytes and a failed install can be tried again without a new
      // download.
      verified = item->verified;
    }
    Result<json> answer = json(nullptr);
    if (!verified) {
      answer = Error{"the update has not been downloaded"};
    } else if (auto installed = install_(std::move(*verified)); !installed) {
      answer = Error{installed.error()};
    }
    {
      std::lock_guard lock(mutex_);
      item->busy = false;
    }
    post_([done, answer] { done(answer); });
  });
}

void UpdateService::download_and_install(const json& args, bridge::Done done) {
  // args is captured by value, since the caller's reference may be gone when the download's answer
  // arrives. install() then claims the entry afresh; a failed download goes straight to done.
  download(args, [this, args, done](Result<json> downloaded) {
    if (!downloaded) return done(downloaded);
    install(args, done);
  });
}

}  // namespace pennix::services
