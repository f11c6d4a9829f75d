/*
 * Passes an address to the opener given at construction, but only after its length and its start
 * match the configured scope. Refusals come back as an Error, and the opener's own result is
 * returned as it is.
 */
#include "services/open_external.h"

namespace pennix::services {
namespace {

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool matches_scope(const config::OpenExternalSettings& scope, std::string_view address) {
  if (address.size() > scope.max_length) return false;
  for (const std::string& prefix : scope.prefixes) {
    if (!address.starts_with(prefix)) continue;
    const size_t at = prefix.size();
    // For the prefix "mailto:" (7 bytes) at least 9 are needed: "mailto:a" fails, "mailto:ab"
    // passes.
    if (address.size() < at + 2) continue;
    if (!is_word(address[at])) continue;
    const char next = address[at + 1];
    if (next == '\n' || next == '\r') continue;
    return true;
  }
  return false;
}

OpenExternal::OpenExternal(config::OpenExternalSettings scope, Opener opener)
    : scope_(std::move(scope)), opener_(std::move(opener)) {}

bool OpenExternal::in_scope(std::string_view address) const {
  return matches_scope(scope_, address);
}

Status OpenExternal::open(std::string_view address) const {
  // in_scope() tests the length too; here it gets a message of its own.
  if (address.size() > scope_.max_length)
    return Error{"open-external: the address is longer than " + std::to_string(scope_.max_length) +
                 " characters"};
  if (!in_scope(address)) return Error{"open-external: the address is outside the allowed scope"};
  return opener_(std::string(address));
}

}  // namespace pennix::services
