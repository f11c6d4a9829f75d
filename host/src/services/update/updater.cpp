/*
 * Finds a newer release and fetches it in two separate calls. check() asks the endpoints in order
 * until one settles the matter, and hands back a Found whose Download can be passed to download().
 * That call compares the versions again, streams the body under a shrinking size limit, and
 * returns the bytes only once size, signature and signed version agree. The HTTP callbacks share
 * its locals by reference, so what they record is judged after the transfer returns.
 * linux_program() takes such bytes and extracts the executable.
 */
#include "services/update/updater.h"

#include "services/update/minisign.h"

namespace pennix::update {

Result<std::optional<Found>> Updater::check() {
  if (settings_.endpoints.empty()) return Error{kNoEndpoints};
  const auto running = parse_version(target_.current_version);
  if (!running) return Error{"the running version is not a semantic version"};
  const std::vector<std::string> headers = {
      "Accept: application/json", "User-Agent: pennix-updater/" + target_.current_version};
  // Kept across the loop: when no endpoint settles the answer, the caller sees only the failure of
  // the last one tried.
  std::string last_error = kNoValidRelease;
  for (const auto& endpoint : settings_.endpoints) {
    std::string body;
    auto status = http_.get(
        fill_endpoint(endpoint, target_), headers, [](const HttpHead&) { return true; },
        [&body](std::span<const std::uint8_t> chunk) {
          // The sum is tested before appending, so the body never grows past 8 MiB (8 << 20 =
          // 8388608 bytes).
          if (body.size() + chunk.size() > (std::size_t{8} << 20)) return false;  // not a manifest
          body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return true;
        });
    if (!status) {
      last_error = status.error();
      continue;
    }
    // An answer of 204 ends the search; later endpoints are asked only after a failure.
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
    // The first manifest that parses decides, even if a later endpoint has something newer. With
    // 1.4.0 running, an offered 1.4.0 or 1.4.0-rc.1 compares at or below zero and means no update.
    if (compare(manifest->version, *running) <= 0) return std::optional<Found>();
    auto download = choose_download(*manifest, target_);
    if (!download) return Error{download.error()};
    return std::optional<Found>(Found{manifest->version_text, manifest->notes, manifest->pub_date,
                                      std::move(download).value()});
  }
  return Error{last_error};
}

Result<std::string> signed_release_version(std::string_view trusted_comment) {
  if (!trusted_comment.starts_with(kTrustedCommentPrefix))
    return Error{"the update signature's trusted comment \"" + std::string(trusted_comment) +
                 "\" does not name a release (\"pennix <version>\")"};
  // From "pennix 1.4.0" this leaves "1.4.0". The text is returned as written, not rebuilt from the
  // parsed numbers, because download() compares it as a string.
  const std::string_view version = trusted_comment.substr(kTrustedCommentPrefix.size());
  if (!parse_version(version))
    return Error{"the update signature's trusted comment \"" + std::string(trusted_comment) +
                 "\" does not name a semantic version"};
  return std::string(version);
}

Result<Bytes> Updater::download(const Download& download,
                                const std::function<void(const ProgressEvent&)>& on_event) {
  // What the release must be, before a byte of it is fetched.
  const auto running = parse_version(target_.current_version);
  if (!running) return Error{"the running version is not a semantic version"};
  const auto offered = parse_version(download.version);
  if (!offered) return Error{"the update names no semantic version"};
  if (compare(*offered, *running) <= 0)
    return Error{"the update's version " + download.version +
                 " is not newer than the running version " + target_.current_version};
  if (download.size && *download.size > max_download_)
    return Error{"the update is larger than any release can be (" + std::to_string(*download.size) +
                 " bytes, at most " + std::to_string(max_download_) + ")"};

  // The most this transfer may bring: the cap, lowered by the manifest's size and then by the
  // server's Content-Length; a transfer passing it is stopped from its own write callback.
  std::uint64_t limit = download.size.value_or(max_download_);
  Bytes bytes;
  std::optional<std::uint64_t> announced;
  bool started = false;
  std::string refusal;
  auto too_large = [&] {
    return download.size ? "the download is larger than the release declares (" +
                               std::to_string(*download.size) + " bytes)"
                         : "the download is larger than any release can be (at most " +
                               std::to_string(max_download_) + " bytes)";
  };
  auto status = http_.get(
      download.url,
      {"Accept: application/octet-stream", "User-Agent: pennix-updater/" + target_.current_version},
      [&](const HttpHead& head) {
        if (head.status < 200 || head.status > 299) return false;
        if (head.content_length && *head.content_length > limit) {
          refusal = too_large();
          return false;
        }
        announced = head.content_length;
        // From here the announced length is the limit: with a declared size of 1000 and an
        // announced 900, byte 901 is already refused.
        if (announced) limit = *announced;
        started = true;
        on_event({ProgressEvent::Kind::kStarted, head.content_length, 0});
        return true;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (bytes.size() + chunk.size() > limit) {
          refusal = announced ? std::string("the download is larger than announced") : too_large();
          return false;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        on_event({ProgressEvent::Kind::kProgress, std::nullopt, chunk.size()});
        return true;
      });
  // A refusal comes first because it names the exact reason a callback stopped the transfer,
  // whatever the status reports for that stop.
  if (!refusal.empty()) return Error{refusal};
  if (!status) return Error{status.error()};
  if (*status < 200 || *status > 299) return Error{kDownloadStatus + std::to_string(*status)};
  if (!started) return Error{"the download did not start"};
  // The callbacks catch too much data; these two checks catch too little.
  if (announced && bytes.size() != *announced) return Error{"the download was cut short"};
  if (download.size && bytes.size() != *download.size)
    return Error{"the download is not the size the release declares (" +
                 std::to_string(bytes.size()) + " bytes, not " + std::to_string(*download.size) +
                 ")"};
  // Finished means that all bytes have arrived, not that they are accepted: the signature checks
  // below can still fail.
  on_event({ProgressEvent::Kind::kFinished, std::nullopt, 0});

  // The file's signature, the global signature over (signature || trusted comment), and the
  // version that comment names: a release signed as another version (an older build replayed
  // under a newer manifest) is refused.
  auto comment = verify_minisign(bytes, download.signature, settings_.pubkey);
  if (!comment) return Error{comment.error()};
  auto signed_version = signed_release_version(*comment);
  if (!signed_version) return Error{signed_version.error()};
  // Compared as text, so build metadata counts here although compare() ignores it: 1.4.0+a does
  // not match 1.4.0+b.
  if (*signed_version != download.version)
    return Error{"the update is signed as version " + *signed_version + ", not as the offered " +
                 download.version + "; refused"};
  return bytes;
}

Result<Bytes> Updater::linux_program(Bytes verified) {
  // The type is judged from the content, and a program taken from an archive is sniffed again, so
  // a ZIP inside a ZIP is refused.
  switch (sniff(verified)) {
    case Kind::kElf:
      return verified;
    case Kind::kZip: {
      auto packed = find_in_zip(verified, {"pennix"});
      if (!packed) return Error{packed.error()};
      if (sniff(packed->data) != Kind::kElf)
        return Error{"invalid update format: the archive's program is not a Linux executable"};
      // A member is not moved implicitly on return; without std::move the whole program would be
      // copied.
      return std::move(packed->data);
    }
    default:
      return Error{"invalid update format: not a Linux executable or a ZIP archive"};
  }
}

}  // namespace pennix::update
