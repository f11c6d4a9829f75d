// The update service: checks the release endpoints, downloads the chosen release with ordered
// progress events, and verifies it before anything of it is written or started.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// No release is larger than this, whatever the manifest or the server announce: a download
// passing it is stopped at once and refused.
inline constexpr std::uint64_t kMaxDownloadSize = std::uint64_t{512} << 20;  // 512 MiB

// The trusted comment scripts/release signs each release with: exactly "pennix <version>".
inline constexpr std::string_view kTrustedCommentPrefix = "pennix ";

// The release version a (verified) trusted comment names, or an error when the comment is not
// exactly "pennix " followed by a semantic version.
Result<std::string> signed_release_version(std::string_view trusted_comment);

class Updater {
 public:
  Updater(config::UpdateSettings settings, Target target, Http& http,
          std::uint64_t max_download_size = kMaxDownloadSize)
      : settings_(std::move(settings)),
        target_(std::move(target)),
        http_(http),
        max_download_(max_download_size) {}

  // nullopt: no update (204, or nothing newer than the running version).
  Result<std::optional<Found>> check();

  // The download's bytes, verified against its signature with the configured public key, and
  // only when the signature's trusted comment names `download.version` (the manifest's) and that
  // version is newer than the running one: an older signed release offered as a newer one is
  // refused. At most the smallest of the size cap, the manifest's size and the Content-Length
  // is received; more stops the transfer at once. Events go to `on_event` in order: Started,
  // Progress per chunk, Finished.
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
  std::uint64_t max_download_;
};

}  // namespace pennix::update
