// The seam between the host core and the operating system's window and web view. The core
// hands the window everything it serves and answers; the window reports pages and messages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "assets/asset_table.h"
#include "bridge/bridge.h"
#include "config.h"
#include "platform/single_instance.h"
#include "services/deep_link.h"
#include "services/log.h"
#include "services/open_external.h"

namespace pennix::platform {

struct WindowHost {
  const config::Config* config = nullptr;
  const assets::AssetTable* assets = nullptr;
  bridge::Bridge* bridge = nullptr;
  bridge::Events* events = nullptr;
  services::Log* log = nullptr;
  services::OpenExternal* open_external = nullptr;
  services::DeepLink* deep_link = nullptr;
  SingleInstance* instance = nullptr;
  std::string web_data_dir;
  std::string web_cache_dir;
  // Where the window opens on the app origin (the configured start address in the locale chosen
  // last); empty means the configured address as it is.
  std::string start_path;
  // The backend the window's own requests go to (the compiled one; pennix-test may point elsewhere).
  std::string backend_url;
  // Test harness only: a script added to app-origin pages, with console output on stdout.
  std::optional<std::string> test_user_script;
};

// Ways for the core to act on the running window (filled in by the platform).
struct WindowControl {
  std::function<void()> raise;
  std::function<void(const std::string&)> set_title;
  std::function<void()> close;
  std::function<void(int)> quit;
};

// Runs `task` on the window's thread (from any thread).
void post_to_window_thread(std::function<void()> task);

// Opens an address with the desktop's default handler.
services::Status open_with_default_handler(const std::string& address);

// Runs the window until it closes; returns the exit status.
int run_window(int& argc, char**& argv, WindowHost& host, WindowControl& control);

}  // namespace pennix::platform
