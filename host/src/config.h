// Compiled configuration: the application's identity, its one window, the host services'
// settings and the command allow-list. Values that differ per build come from CMake.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::config {

struct Identity {
  std::string product;  // window title and log file name
  std::string version;
  std::string identifier;  // per-user folders are named after it
  std::string description;
  std::string package;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_path;  // on the app origin
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

struct LogSettings {
  size_t max_file_bytes = 0;
  size_t kept_files = 0;  // rotated files kept besides the live one
};

struct UpdateSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string windows_install_mode;
};

// The scope `^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+` as data: an address starts with one
// of the prefixes, then a word character, then at least one more character. Longer addresses
// than `max_length` are refused whatever they hold.
struct OpenExternalSettings {
  std::vector<std::string> prefixes;
  size_t max_length = 0;
};

struct DeepLinkSettings {
  std::vector<std::string> desktop_schemes;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  LogSettings log;
  UpdateSettings update;
  OpenExternalSettings open_external;
  DeepLinkSettings deep_link;
  std::string backend_url;
  std::string publishable_key;
  // Commands each window (by label) may call; anything else is refused.
  std::vector<std::pair<std::string, std::set<std::string>>> allow_list;
};

// The private origin the interface is served from; the scheme is registered with the web view.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

const Config& compiled();

}  // namespace pennix::config
