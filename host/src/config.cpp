/*
 * Builds the one Config object from which the program reads its identity, window, service settings
 * and command allow-list. The first call to compiled fills it in, and later calls return the same
 * constant object. The version, update key and backend values are macros fixed at build time, and
 * the backend address is also the base of the update endpoint.
 */
#include "config.h"

namespace pennix::config {

const Config& compiled() {
  static const Config config = [] {
    Config c;
    c.identity = {"Pennix", PENNIX_VERSION, "com.pennix.desktop", "Voice-first expense tracking",
                  "pennix"};
    // Filled by position in WindowConfig's order: label, title, start path, then 1200 by 800 to
    // open and 900 by 620 as the minimum.
    c.windows = {{"main", "Pennix", "/en/sign-in/", 1200, 800, 900, 620}};
    c.log = {40000, 2};
    c.update = {
        {std::string(PENNIX_BACKEND_URL) + "/storage/v1/object/public/pennix_releases/latest.json"},
        PENNIX_UPDATE_PUBKEY,
        "passive"};
    // A sign-in or help address is far shorter than 16 KiB; anything longer is refused.
    c.open_external = {{"mailto:", "tel:", "http://", "https://"}, 16 * 1024};
    c.deep_link = {{"pennix"}};
    c.backend_url = PENNIX_BACKEND_URL;
    c.publishable_key = PENNIX_PUBLISHABLE_KEY;
    // The label must equal the window's label above, which goes with bridge calls as the caller. A
    // command registered in main.cpp also needs its name here, spelled the same, before the page
    // may call it.
    c.allow_list = {{"main",
                     {
                         // core: application and window
                         "app.version",
                         "app.name",
                         "app.identifier",
                         "window.setTitle",
                         "window.show",
                         "window.close",
                         // services
                         "log.write",
                         "deepLink.getCurrent",
                         "process.exit",
                         "process.restart",
                         "openExternal.open",
                         "update.check",
                         "update.download",
                         "update.install",
                         "update.downloadAndInstall",
                         // the host's settings: the interface language chosen last
                         "locale.set",
                         // the host's own command
                         "get_startup_deeplink",
                     }}};
    return c;
  }();
  return config;
}

}  // namespace pennix::config
