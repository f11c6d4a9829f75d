/*
 * Answers the window's yes-or-no questions by comparing an address's origin with the configured
 * one, cleans up download names and looks for a render node. It keeps no state.
 */
#include "platform/policy.h"

#include "config.h"
#include "url.h"

namespace pennix::platform {

bool on_app_origin(std::string_view address) {
  return url::origin_of(address) == config::kAppOrigin;
}

bool may_load_inside(std::string_view address) {
  if (on_app_origin(address)) return true;
  if (address == "about:blank" || address == "about:srcdoc") return true;
  if (address.substr(0, 5) == "data:") return true;
  if (address.substr(0, 5) == "blob:") return on_app_origin(address.substr(5));
  return false;
}

bool grant_permission(PermissionKind kind, std::string_view page_address) {
  return kind != PermissionKind::kOther && on_app_origin(page_address);
}

std::string safe_file_name(std::string_view suggested) {
  // Both separators count on every platform: "a/b\c.txt" becomes "c.txt".
  const size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string clean;
  // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and be dropped as
  // control characters.
  for (char c : suggested)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean.push_back(c);
  if (clean.empty() || clean == "." || clean == "..") clean = "download";
  return clean;
}

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  // A missing or unreadable folder sets ec and gives false, not an exception.
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace pennix::platform
