// The update service: checks the release endpoints, downloads the chosen release with ordered
// progress events, and verifies it before anything of it is written or started.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config.h"
#include "result.h"
#include "services/update/http.h"
#include "services/update/manifest.h"
#include "services/update/package.h"

namespace pennix::update {

struct Found {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  Download download;
};

struct ProgressEvent {
  enum class Kind { kStarted, kProgress, kFinished } kind;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};

inline constexpr const char* kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidRelease =
    "Could not fetch a valid release JSON from the remote";
inline constexpr const char* kDownloadStatus = "Download request failed with status: ";

class Updater {
 public:
  Updater(config::UpdateSettings settings, Target target, Http& http,
          std::uint64_t max_unannounced_size = std::uint64_t{1} << 30)
      : settings_(std::move(settings)),
        target_(std::move(target)),
        http_(http),
        max_unannounced_(max_unannounced_size) {}

  // nullopt: no update (204, or nothing newer than the running version).
  Result<std::optional<Found>> check();

  // The download's bytes, verified against its signature with the configured public key.
  // Events go to `on_event` in order: Started, Progress per chunk, Finished.
  Result<Bytes> download(const Download& download,
                         const std::function<void(const ProgressEvent&)>& on_event);

  // The program file inside a verified Linux download (the executable itself, or the file
  // `pennix` in a ZIP archive).
  static Result<Bytes> linux_program(Bytes verified);

  const Target& target() const { return target_; }

 private:
  config::UpdateSettings settings_;
  Target target_;
  Http& http_;
  std::uint64_t max_unannounced_;
};

}  // namespace pennix::update
