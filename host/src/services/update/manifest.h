// Release manifests (`latest.json`): reading and validation, the download for this build's
// platform, and the endpoint address template.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "services/update/semver.h"

namespace pennix::update {

struct Download {
  std::string url;
  std::string signature;  // the minisign signature file, base64-encoded
  // The manifest's version (filled in by choose_download): the signature's trusted comment must
  // name exactly this version, "pennix <version>".
  std::string version;
  // The entry's optional "size" in bytes: a server sending more (or less) is refused.
  std::optional<std::uint64_t> size;
};

struct Manifest {
  std::string version_text;
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, Download> platforms;  // entries with both url and signature
  bool has_platforms = false;
  std::optional<Download> everywhere;  // top-level url + signature, when there is no `platforms`
};

// The values the endpoint templates are filled with.
struct Target {
  std::string current_version;
  std::string os;           // {{target}}
  std::string arch;         // {{arch}}
  std::string bundle_type;  // {{bundle_type}}
  // Platform keys to look for in `platforms`, in order of preference.
  std::vector<std::string> platform_keys;
};

// The target of this build: Windows keys on Windows, Linux keys here.
Target this_build(std::string current_version);

Result<Manifest> parse_manifest(std::string_view body);

// The download this build takes from the manifest, with the manifest's version.
Result<Download> choose_download(const Manifest& manifest, const Target& target);

// `{{current_version}}`, `{{target}}`, `{{arch}}` and `{{bundle_type}}`, also percent-encoded.
std::string fill_endpoint(std::string endpoint, const Target& target);

bool valid_rfc3339(std::string_view text);

}  // namespace pennix::update
