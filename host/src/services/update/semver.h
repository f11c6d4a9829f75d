// Semantic versions (2.0.0): parsing and precedence, as release manifests use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::update {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
  std::string build;                    // ignored by precedence
};

// A strictly valid semantic version (no leading "v", no leading zeros in numbers), or nullopt.
std::optional<Version> parse_version(std::string_view text);

// <0, 0 or >0 by precedence: numbers, then a release above its pre-releases, then the
// pre-release identifiers one by one (numeric below alphanumeric, numbers compared as numbers,
// a shorter list below a longer one that it prefixes). Build metadata never counts.
int compare(const Version& a, const Version& b);

}  // namespace pennix::update
