// pennix-backend: starts (or connects to) PostgreSQL, migrates it, and serves the auth, REST,
// storage and functions interfaces on loopback until SIGINT or SIGTERM.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "backup/commands.h"
#include "backup/scheduler.h"
#include "backup/upgrade.h"
#include "db/cluster.h"
#include "db/migrations.h"
#include "db/pg.h"
#include "db/schema.h"
#include "http/front.h"
#include "http/owner.h"
#include "http/server.h"
#include "mail/outbox.h"
#include "rates/refresher.h"
#include "settings.h"
#include "util/instance.h"
#include "webhooks/outbox_worker.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  auto parsed = pennix::parse_settings(argc, argv);
  if (auto* msg = std::get_if<std::string>(&parsed)) {
    std::cerr << *msg << std::endl;
    return 2;
  }
  pennix::Settings settings = std::get<pennix::Settings>(std::move(parsed));
  if (!settings.backup_file.empty())
    return pennix::backup::run_backup_command(settings, settings.backup_file);
  if (!settings.restore_file.empty())
    return pennix::backup::run_restore_command(settings, settings.restore_file,
                                               settings.restore_force);

  // Signals are taken by one thread with sigwait; every other thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<pennix::db::Cluster> cluster;
  std::unique_ptr<pennix::backup::BackupScheduler> backups;  // stopped before the cluster
  try {
    // The port first: a backend that cannot have it must not touch the data folder (whose
    // database another backend may be using) or share the port with anyone.
    // Routes are set once the database is ready; connections wait in the backlog until then.
    std::function<void(const httplib::Request&, httplib::Response&)> route;
    pennix::http::FrontOptions front_options;
    for (const auto& cidr : settings.trusted_proxies) front_options.trusted_proxies.add(cidr);
    pennix::http::Front server(
        front_options,
        [&route](const httplib::Request& req, httplib::Response& res) { route(req, res); });
    if (settings.port != 0 && pennix::util::port_taken(settings.host, settings.port)) {
      std::cerr << "pennix-backend: " << settings.host << ":" << settings.port
                << " is already in use by another process (another pennix-backend or `make "
                   "run`?); stop it or choose another --port"
                << std::endl;
      return 3;
    }
    const int port = server.bind(settings.host, settings.port);
    if (port <= 0)
      throw std::runtime_error("cannot listen on " + settings.host + ":" +
                               std::to_string(settings.port));

    // With a shared database the backend keeps nothing of its own: no data folder is touched
    // and the secrets came with the settings.
    const bool shared = pennix::shared_database(settings);
    std::unique_ptr<pennix::util::DataFolderLock> lock;
    if (!shared) {
      // One backend per data folder: the lock goes with the process, however it ends.
      fs::create_directories(settings.data_dir);
      lock = pennix::util::DataFolderLock::take(settings.data_dir);
      if (!lock) {
        std::cerr << "pennix-backend: the data folder " << settings.data_dir
                  << " is in use by another pennix-backend; stop it first" << std::endl;
        return 3;
      }
      ::chmod(settings.data_dir.c_str(), 0700);
      settings.jwt_secret = pennix::load_or_create_jwt_secret(settings.data_dir);
      settings.owner_secret = pennix::secret_from_environment("PENNIX_OWNER_SECRET");
      if (settings.owner_secret.empty())
        settings.owner_secret = pennix::http::load_or_create_owner_secret(settings.data_dir);
    }
    // Behind a load balancer the browser sees the public address, whose port names the cookie
    // on every backend alike.
    pennix::http::OwnerGate owner(settings.owner_secret,
                                  pennix::http::cookie_port(settings.public_url, port));

    std::string conninfo = settings.database_url;
    if (conninfo.empty()) {
      // A cluster of an older PostgreSQL is backed up and upgraded first, or the start stops
      // here saying what to install.
      try {
        pennix::backup::prepare_cluster(settings.data_dir, settings.pg_bin_dir, std::cout);
      } catch (const pennix::backup::VersionStop& e) {
        std::cerr << "pennix-backend: " << e.what() << std::endl;
        return pennix::backup::kVersionStopExit;
      }
      cluster = std::make_unique<pennix::db::Cluster>(settings.data_dir, settings.pg_bin_dir);
      cluster->start();
      conninfo = cluster->conninfo();
    }
    pennix::db::SchemaCache schema;
    {
      pennix::db::Connection conn(conninfo);
      for (const auto& name : pennix::db::migrate(conn, settings.migrations_dir))
        if (!settings.quiet) std::cerr << "pennix-backend: applied migration " << name << std::endl;
      schema.load(conn);
      // The outbox used to be files in the data folder: they move into the database once.
      if (!shared) {
        const int moved = pennix::mail::import_outbox_folder(
            conn, (fs::path(settings.data_dir) / "mail").string());
        if (moved > 0 && !settings.quiet)
          std::cerr << "pennix-backend: moved " << moved << " outbox messages into the database"
                    << std::endl;
      }
    }
    if (cluster) {
      const std::string folder = (fs::path(settings.data_dir) / "backups").string();
      backups = std::make_unique<pennix::backup::BackupScheduler>(
          pennix::backup::Target{conninfo, settings.pg_bin_dir, folder + "/backup.log"}, folder,
          settings.quiet);
      backups->start();
    }
    pennix::db::ConnectOptions connect_options;
    connect_options.statement_timeout_ms = settings.statement_timeout_ms;
    pennix::db::Pool pool(conninfo, static_cast<std::size_t>(settings.db_pool_size),
                          connect_options);
    pennix::mail::Outbox outbox(pool);
    if (!shared) fs::create_directories(settings.storage_dir);

    pennix::webhooks::WorkerSettings webhook_settings;
    webhook_settings.threads = settings.webhook_workers;
    webhook_settings.per_user = settings.webhook_per_user;
    webhook_settings.max_attempts = settings.webhook_max_attempts;
    webhook_settings.retry_base_ms = settings.webhook_retry_base_ms;
    webhook_settings.delivery.allow_private = settings.webhook_allow_private;
    webhook_settings.delivery.ca_file = settings.webhook_ca_file;
    webhook_settings.delivery.connect_timeout_ms = settings.webhook_connect_timeout_ms;
    webhook_settings.delivery.total_timeout_ms = settings.webhook_timeout_ms;
    webhook_settings.quiet = settings.quiet;
    // Stopped before the cluster: a request in flight is abandoned and its row left pending.
    pennix::webhooks::OutboxWorker webhooks(conninfo, webhook_settings);
    webhooks.start();

    // Exchange rates, refreshed in the background: a slow or failing source delays nothing.
    std::unique_ptr<pennix::rates::Refresher> rates;
    if (settings.rates_url != "none") {
      pennix::rates::RefresherSettings rates_settings;
      rates_settings.url = settings.rates_url;
      rates_settings.quiet = settings.quiet;
      rates = std::make_unique<pennix::rates::Refresher>(conninfo, rates_settings);
      rates->start();
    }

    const std::string base = "http://" + settings.host + ":" + std::to_string(port);
    pennix::http::Backend backend(settings, pool, schema, outbox, owner,
                                  settings.public_url.empty() ? base : settings.public_url, port);
    route = [&backend](const httplib::Request& req, httplib::Response& res) {
      backend.handle(req, res);
    };

    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      server.stop();
    });
    std::cout << "pennix-backend listening on " << base << std::endl;
    // The single-use link that makes this browser the owner's (outbox, account chooser).
    std::cout << "pennix-backend owner link (open it once in your browser): " << base
              << owner.handover_path() << std::endl;
    if (settings.smtp.url.empty() && !settings.quiet)
      std::cout << "pennix-backend outbox at " << base << "/_mail" << std::endl;
    server.run();
    // run also returns on failure: let the waiter go in every case.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (rates) rates->stop();
    webhooks.stop();
  } catch (const std::exception& e) {
    std::cerr << "pennix-backend: " << e.what() << std::endl;
    backups.reset();
    if (cluster) cluster->stop();
    return 1;
  }
  backups.reset();
  if (cluster) cluster->stop();
  std::cerr << "pennix-backend: stopped" << std::endl;
  return 0;
}
