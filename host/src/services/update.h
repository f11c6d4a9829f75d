// The update service as the bridge sees it: checks and downloads run off the window's thread,
// their answers and progress events come back on it in order.
//
//   update.check                    → null, or {rid, version, currentVersion, body, date}
//   update.download {rid, channel}  → null once downloaded and verified
//   update.install {rid}            → installs the verified download; the program then restarts
//   update.downloadAndInstall {rid, channel}
// Progress: event `update://download-progress` with {channel, event, data}, event one of
// "Started" ({contentLength}), "Progress" ({chunkLength}), "Finished".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/bridge.h"
#include "config.h"
#include "services/update/updater.h"

namespace pennix::services {

inline constexpr const char* kUpdateProgressEvent = "update://download-progress";

class UpdateService {
 public:
  using Post = std::function<void(std::function<void()>)>;  // runs a task on the window's thread
  // Puts verified bytes in place and ends or restarts the program; runs off the window's thread.
  using Install = std::function<Result<bool>(update::Bytes verified)>;

  UpdateService(config::UpdateSettings settings, std::string running_version,
                std::unique_ptr<update::Http> http, Post post, const bridge::Events* events,
                Install install);
  ~UpdateService();

  void check(bridge::Done done);
  void download(const bridge::json& args, bridge::Done done);
  void install(const bridge::json& args, bridge::Done done);
  void download_and_install(const bridge::json& args, bridge::Done done);

 private:
  struct Pending {
    update::Found found;
    std::optional<update::Bytes> verified;
    bool busy = false;
  };
  std::shared_ptr<Pending> pending(const bridge::json& args, std::string& error);
  void run(std::function<void()> work);

  std::unique_ptr<update::Http> http_;
  update::Updater updater_;
  Post post_;
  const bridge::Events* events_;
  Install install_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Pending>> found_;
  int next_rid_ = 1;
};

}  // namespace pennix::services
