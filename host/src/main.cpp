// Start-up sequence of `pennix`: compiled context, services in order (log, update,
// open-external, process, deep-link), the host's own command, then the window and its loop.
//
// Bridge commands (window `main`):
//   app.version, app.name, app.identifier        → text
//   window.setTitle {title}, window.show, window.close
//   log.write {level: trace|debug|info|warn|error, message}
//   openExternal.open {url}                      → refused outside the open-external scope
//   process.exit {code?}, process.restart
//   locale.set {locale: en|fr|es|ar}            → remembered; the next start opens in it
//   deepLink.getCurrent                          → links handed over before the page listened
//                                                  (list) or null; the page listens from now on
//   update.check / download / install / downloadAndInstall → see services/update.h
//   get_startup_deeplink                         → start-up links (list) or null
// Events: deep-link://new-url with a list of address strings.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "assets/embedded.h"
#include "bridge/bridge.h"
#include "config.h"
#include "platform/dirs.h"
#include "platform/single_instance.h"
#include "platform/system_language.h"
#include "platform/window.h"
#include "services/deep_link.h"
#include "services/log.h"
#include "services/open_external.h"
#include "services/process.h"
#include "services/update.h"
#include "settings.h"
#include "url.h"

namespace {

using pennix::bridge::json;

int fatal(const std::string& message) {
  std::fprintf(stderr, "pennix: %s\n", message.c_str());
  return 1;
}

#ifdef PENNIX_TEST_BUILD
// Test program only (`pennix-test`; the program users run is built without any of this): the
// harness adds its own page script, and may point the program at a backend on another port so
// the tests run beside a `make run` that holds the usual one.
std::optional<std::string> test_user_script() {
  const char* path = std::getenv("PENNIX_TEST_USER_SCRIPT");
  if (!path || !*path) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return std::nullopt;
  return std::move(text).str();
}

std::optional<std::string> test_backend_url() {
  const char* url = std::getenv("PENNIX_TEST_BACKEND_URL");
  if (!url || !*url) return std::nullopt;
  return std::string(url);
}
#endif

std::string string_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string())
    throw std::invalid_argument(std::string("missing text argument \"") + name + "\"");
  return args[name].get<std::string>();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pennix;
  const config::Config& cfg = config::compiled();
  const std::vector<std::string> args(argv + 1, argv + argc);

  auto dirs = platform::UserDirs::from_environment(cfg.identity.identifier);
  if (!dirs) return fatal(dirs.error());
  if (auto ok = platform::ensure_private_dir(dirs->data); !ok) return fatal(ok.error());

  // One window per user: a second start hands its link (or just a "raise") to the first.
  auto instance = platform::SingleInstance::claim(dirs->data);
  if (!instance) return fatal(instance.error());
  if (instance->role() == platform::SingleInstance::Role::kSecondary) {
    const services::DeepLink rule(cfg.deep_link.desktop_schemes, nullptr);
    const auto link = rule.link_from_arguments(args);
    auto sent = instance->send(link ? platform::encode_open(*link) : platform::encode_raise());
    if (!sent) return fatal(sent.error());
    std::fprintf(stdout, "pennix: handed over to the running window%s\n",
                 link ? (": " + url::redact(*link)).c_str() : "");
    return 0;
  }

  // 1. Context from the compiled configuration.
  auto table = assets::embedded_table();
  if (!table) return fatal(table.error());
  bridge::Bridge bridge(std::string(config::kAppOrigin), cfg.allow_list);
  bridge::Events events;
  platform::WindowControl control;

  // 2. Services, in order.
  auto log = services::Log::open(dirs->logs, cfg.identity.product, cfg.log.max_file_bytes,
                                 cfg.log.kept_files, /*to_stdout=*/true);
  if (!log) return fatal(log.error());
  services::Log& logger = **log;
  logger.info(cfg.identity.product + " " + cfg.identity.version + " starting (" +
              std::to_string(table->size()) + " packaged files)");
  bridge.add("log.write", [&logger](const json& a, const bridge::Caller&) -> Result<json> {
    const std::string level = a.is_object() && a.contains("level") && a["level"].is_string()
                                  ? a["level"].get<std::string>()
                                  : "info";
    const auto parsed = services::level_from_name(level);
    if (!parsed) return Error{"log.write: unknown level \"" + level + "\""};
    logger.write(*parsed, string_arg(a, "message"));
    return json(nullptr);
  });

  // The process service is made before the update service, which restarts through it.
  std::vector<std::string> full_argv(argv, argv + argc);
  services::Process process(
      full_argv, [&control](int code) { control.quit(code); },
      [&instance] { instance.value().release(); });

  config::UpdateSettings update_settings = cfg.update;
#ifdef PENNIX_TEST_BUILD
  const auto backend_override = test_backend_url();
  if (backend_override)
    update_settings.endpoints = {*backend_override +
                                 "/storage/v1/object/public/pennix_releases/latest.json"};
#endif
  services::UpdateService update(
      std::move(update_settings), cfg.identity.version, std::make_unique<update::CurlHttp>(),
      platform::post_to_window_thread, &events, [&](update::Bytes verified) -> Result<bool> {
        // Linux: the new program replaces this one in one step, then starts in its place.
        auto program = update::Updater::linux_program(std::move(verified));
        if (!program) return Error{program.error()};
        auto replaced = update::replace_file_atomically(process.executable(), *program);
        if (!replaced) return Error{replaced.error()};
        logger.info("update installed; restarting");
        // A moment for the page to receive the last progress events and show the installed
        // state, then the new program takes this one's place.
        std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(1200));
          platform::post_to_window_thread([&] {
            if (auto pid = process.restart(); !pid) logger.error(pid.error());
          });
        }).detach();
        return true;
      });
  bridge.add_async("update.check", [&](const json&, const bridge::Caller&, bridge::Done done) {
    update.check(std::move(done));
  });
  bridge.add_async("update.download", [&](const json& a, const bridge::Caller&, bridge::Done done) {
    update.download(a, std::move(done));
  });
  bridge.add_async("update.install", [&](const json& a, const bridge::Caller&, bridge::Done done) {
    update.install(a, std::move(done));
  });
  bridge.add_async("update.downloadAndInstall",
                   [&](const json& a, const bridge::Caller&, bridge::Done done) {
                     update.download_and_install(a, std::move(done));
                   });

  services::OpenExternal open_external(cfg.open_external,
                                       platform::open_with_default_handler);
  bridge.add("openExternal.open", [&](const json& a, const bridge::Caller&) -> Result<json> {
    const std::string address = string_arg(a, "url");
    auto opened = open_external.open(address);
    if (!opened) {
      logger.warn(opened.error() + ": " + url::redact(address));
      return Error{opened.error()};
    }
    return json(nullptr);
  });

  bridge.add("process.exit", [&](const json& a, const bridge::Caller&) -> Result<json> {
    const int code = a.is_object() && a.contains("code") && a["code"].is_number_integer()
                         ? a["code"].get<int>()
                         : 0;
    logger.info("exit requested by the page");
    process.exit(code);
    return json(nullptr);
  });
  bridge.add("process.restart", [&](const json&, const bridge::Caller&) -> Result<json> {
    logger.info("restart requested by the page");
    auto pid = process.restart();
    if (!pid) return Error{pid.error()};
    return json(nullptr);
  });

  services::DeepLink deep_link(cfg.deep_link.desktop_schemes, &events);
  deep_link.start(args);
  if (const auto links = deep_link.startup_links())
    logger.info("started with deep link " + url::redact(links->front()));
  // The page's listener calls this once it has subscribed: it gets the links handed over while
  // no listener was there (the page was loading), and later links come by event.
  bridge.add("deepLink.getCurrent", [&](const json&, const bridge::Caller&) -> Result<json> {
    const auto queued = deep_link.listener_ready();
    if (queued.empty()) return json(nullptr);
    return json(queued);
  });

  // The interface language chosen last is where the window opens; the page tells it here.
  const settings::SettingsFile settings_file(dirs->data / "settings.json");
  std::string settings_problem;
  const std::string locale =
      settings::start_locale(settings_file, platform::system_locale(), &settings_problem);
  if (!settings_problem.empty()) logger.warn("settings: " + settings_problem);
  logger.info("interface language " + locale);
  bridge.add("locale.set", [&](const json& a, const bridge::Caller&) -> Result<json> {
    const std::string chosen = string_arg(a, "locale");
    auto stored = settings_file.set_locale(chosen);
    if (!stored) {
      logger.warn("locale.set: " + stored.error());
      return Error{"locale.set: " + stored.error()};
    }
    logger.info("interface language set to " + chosen);
    return json(nullptr);
  });

  // 3. The host's own command.
  bridge.add("get_startup_deeplink", [&](const json&, const bridge::Caller&) -> Result<json> {
    const auto links = deep_link.startup_links();
    return links ? json(*links) : json(nullptr);
  });

  // Core: application identity and the window.
  bridge.add("app.version", [&](const json&, const bridge::Caller&) -> Result<json> {
    return json(cfg.identity.version);
  });
  bridge.add("app.name", [&](const json&, const bridge::Caller&) -> Result<json> {
    return json(cfg.identity.product);
  });
  bridge.add("app.identifier", [&](const json&, const bridge::Caller&) -> Result<json> {
    return json(cfg.identity.identifier);
  });
  bridge.add("window.setTitle", [&](const json& a, const bridge::Caller&) -> Result<json> {
    control.set_title(string_arg(a, "title"));
    return json(nullptr);
  });
  bridge.add("window.show", [&](const json&, const bridge::Caller&) -> Result<json> {
    control.raise();
    return json(nullptr);
  });
  bridge.add("window.close", [&](const json&, const bridge::Caller&) -> Result<json> {
    control.close();
    return json(nullptr);
  });

  // 4. The window and the event loop.
  platform::WindowHost host;
  host.config = &cfg;
  host.assets = &table.value();
  host.bridge = &bridge;
  host.events = &events;
  host.log = &logger;
  host.open_external = &open_external;
  host.deep_link = &deep_link;
  host.instance = &instance.value();
  host.web_data_dir = dirs->data.string();
  host.web_cache_dir = dirs->cache.string();
  host.start_path = settings::start_path(cfg.windows.front().start_path, locale);
  host.backend_url = cfg.backend_url;
#ifdef PENNIX_TEST_BUILD
  // The interface reads its backend from this global before its own scripts run.
  std::string test_script;
  if (backend_override) host.backend_url = *backend_override;
  if (backend_override)
    test_script = "globalThis.__PENNIX_TEST_CONFIG__ = {url: " + json(*backend_override).dump() + "};\n";
  if (auto script = test_user_script()) test_script += *script;
  if (!test_script.empty()) {
    host.test_user_script = std::move(test_script);
    logger.warn("test program: page script added");
  }
#endif
  const int status = platform::run_window(argc, argv, host, control);
  logger.info("window closed");
  return status;
}
