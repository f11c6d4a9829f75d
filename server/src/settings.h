// Backend settings from flags and the environment, and the redirect allow-list.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "auth/rate_limit.h"
#include "mail/smtp.h"

namespace pennix {

struct Settings {
  std::string data_dir;
  std::string host = "127.0.0.1";
  int port = 54321;
  std::string database_url;    // empty: private cluster in <data>/pg
  std::string migrations_dir;  // compiled-in source folder unless overridden
  std::string pg_bin_dir;
  std::string publishable_key;  // the apikey every client request must carry
  std::string jwt_secret;       // PENNIX_JWT_SECRET[_FILE], or generated into <data>/jwt_secret
  std::string owner_secret;     // PENNIX_OWNER_SECRET[_FILE], or generated into <data>/owner_secret
  std::vector<std::string> redirect_allow;
  std::string site_url;              // redirect target when a request names none
  std::string public_url;            // base of the links in e-mails; defaults to the listen address
  std::string storage_dir;           // public files; <data>/storage unless --database-url is used
  int db_pool_size = 8;              // connections this backend holds at most
  int statement_timeout_ms = 30000;  // 0: statements may run any time
  // A spent refresh token presented again within this many seconds still refreshes (two
  // processes sharing one stored session may refresh at once); later it ends the session.
  int refresh_reuse_seconds = 10;
  // Sign-in e-mails allowed per address and per client (remote address) within a window.
  auth::RateLimit email_limit_per_address{5, 600};
  auth::RateLimit email_limit_per_client{30, 3600};
  // Real delivery when smtp.url is set (PENNIX_SMTP_*); otherwise the local outbox.
  mail::SmtpSettings smtp;
  bool quiet = false;
  // Proxies (CIDR or single addresses) whose X-Forwarded-For names the client; none by default,
  // so the peer address is the client (nothing a client writes can change it).
  std::vector<std::string> trusted_proxies;
  // Expense webhook delivery (see webhooks/outbox_worker.h).
  int webhook_workers = 2;  // delivery threads; 0 turns delivery off
  int webhook_per_user = 1;  // deliveries of one user in flight at once, across all backends
  int webhook_max_attempts = 10;
  int webhook_retry_base_ms = 2000;  // doubles after each failed attempt, up to 15 minutes
  int webhook_connect_timeout_ms = 5000;
  int webhook_timeout_ms = 15000;
  bool webhook_allow_private = false;  // allow loopback, private and link-local destinations
  std::string webhook_ca_file;         // extra trusted certificates for webhook receivers
  // Where exchange rates are refreshed from (see rates/answer.h for the formats); "none" keeps
  // the stored rates and makes no request.
  std::string rates_url;
  // One-off commands instead of serving: write a backup to this file, or restore this file
  // into the data folder (refused over a user's data without restore_force).
  std::string backup_file;
  std::string restore_file;
  bool restore_force = false;
};

// Whether the database is shared (--database-url): then every piece of state lives in it or in
// the settings, and nothing is written to a data folder.
inline bool shared_database(const Settings& s) {
  return !s.database_url.empty();
}

// Parses argv; returns the settings or a message for the user. With --database-url the JWT and
// owner secrets must come from the environment (NAME or NAME_FILE).

std::variant<Settings, std::string> parse_settings(int argc, char** argv);

// Reads a secret from `path`, or creates it there (random, mode 0600) when missing.
std::string load_or_create_secret_file(const std::string& path);

// A secret from the environment: `name` itself, or the first line of the file `name`_FILE
// names. Empty when neither is set; throws std::runtime_error (naming the setting, never the
// value) when it is unusable (shorter than 32 characters, file unreadable).
std::string secret_from_environment(const std::string& name);

// Reads or creates <data>/jwt_secret (mode 0600) unless the environment supplies one.
std::string load_or_create_jwt_secret(const std::string& data_dir);

// Whether `url` may be a redirect target. Entries are exact addresses (a query or fragment may
// follow) or origin patterns with any port, such as "http://127.0.0.1:*".
bool redirect_allowed(const std::vector<std::string>& allow, const std::string& url);

std::vector<std::string> default_redirect_allow();

}  // namespace pennix
