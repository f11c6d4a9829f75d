#include "services/update/updater.h"

#include "services/update/minisign.h"

namespace pennix::update {

Result<std::optional<Found>> Updater::check() {
  if (settings_.endpoints.empty()) return Error{kNoEndpoints};
  const auto running = parse_version(target_.current_version);
  if (!running) return Error{"the running version is not a semantic version"};
  const std::vector<std::string> headers = {
      "Accept: application/json", "User-Agent: pennix-updater/" + target_.current_version};
  std::string last_error = kNoValidRelease;
  for (const auto& endpoint : settings_.endpoints) {
    std::string body;
    auto status = http_.get(
        fill_endpoint(endpoint, target_), headers, [](const HttpHead&) { return true; },
        [&body](std::span<const std::uint8_t> chunk) {
          if (body.size() + chunk.size() > (std::size_t{8} << 20)) return false;  // not a manifest
          body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return true;
        });
    if (!status) {
      last_error = status.error();
      continue;
    }
    if (*status == 204) return std::optional<Found>();
    if (*status < 200 || *status > 299) {
      last_error = kNoValidRelease;
      continue;
    }
    auto manifest = parse_manifest(body);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    if (compare(manifest->version, *running) <= 0) return std::optional<Found>();
    auto download = choose_download(*manifest, target_);
    if (!download) return Error{download.error()};
    return std::optional<Found>(Found{manifest->version_text, manifest->notes, manifest->pub_date,
                                      std::move(download).value()});
  }
  return Error{last_error};
}

Result<Bytes> Updater::download(const Download& download,
                                const std::function<void(const ProgressEvent&)>& on_event) {
  Bytes bytes;
  std::optional<std::uint64_t> announced;
  bool started = false;
  std::string refusal;
  auto status = http_.get(
      download.url,
      {"Accept: application/octet-stream", "User-Agent: pennix-updater/" + target_.current_version},
      [&](const HttpHead& head) {
        if (head.status < 200 || head.status > 299) return false;
        announced = head.content_length;
        started = true;
        on_event({ProgressEvent::Kind::kStarted, head.content_length, 0});
        return true;
      },
      [&](std::span<const std::uint8_t> chunk) {
        const std::uint64_t limit = announced.value_or(max_unannounced_);
        if (bytes.size() + chunk.size() > limit) {
          refusal = announced ? "the download is larger than announced"
                              : "the download is larger than any release can be";
          return false;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        on_event({ProgressEvent::Kind::kProgress, std::nullopt, chunk.size()});
        return true;
      });
  if (!status) return Error{status.error()};
  if (*status < 200 || *status > 299) return Error{kDownloadStatus + std::to_string(*status)};
  if (!refusal.empty()) return Error{refusal};
  if (!started) return Error{"the download did not start"};
  if (announced && bytes.size() != *announced) return Error{"the download was cut short"};
  on_event({ProgressEvent::Kind::kFinished, std::nullopt, 0});
  auto verified = verify_minisign(bytes, download.signature, settings_.pubkey);
  if (!verified) return Error{verified.error()};
  return bytes;
}

Result<Bytes> Updater::linux_program(Bytes verified) {
  switch (sniff(verified)) {
    case Kind::kElf:
      return verified;
    case Kind::kZip: {
      auto packed = find_in_zip(verified, {"pennix"});
      if (!packed) return Error{packed.error()};
      if (sniff(packed->data) != Kind::kElf)
        return Error{"invalid update format: the archive's program is not a Linux executable"};
      return std::move(packed->data);
    }
    default:
      return Error{"invalid update format: not a Linux executable or a ZIP archive"};
  }
}

}  // namespace pennix::update
