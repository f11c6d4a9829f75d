/*
 * Turns the environment and the command line into one checked Settings value, and holds the secret
 * loading and redirect matching that go with it. Values settle in layers: struct defaults and
 * compiled-in fallbacks first, then environment variables, then flags, and range checks run only
 * once all layers are in. Problems with the settings come back as a message in the variant, while
 * the secret helpers throw std::runtime_error. With a shared database parse_settings fills in the
 * secrets itself; otherwise it leaves them empty, and load_or_create_jwt_secret gets the JWT one
 * from the environment or the data folder.
 */
#include "settings.h"

#include "http/client_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "db/cluster.h"
#include "rates/fetch.h"
#include "rates/refresher.h"
#include "util/encoding.h"

#ifndef PENNIX_MIGRATIONS_DIR
// The build may define this path; the fallback keeps the file compiling when it does not.
// PENNIX_MIGRATIONS_DIR in the environment and --migrations both take precedence over it.
#define PENNIX_MIGRATIONS_DIR ""
#endif
#ifndef PENNIX_DEFAULT_PUBLISHABLE_KEY
#define PENNIX_DEFAULT_PUBLISHABLE_KEY ""
#endif

namespace fs = std::filesystem;

namespace pennix {

namespace {

// Cuts at commas, trims spaces and tabs around each item and drops empty ones, so "a, b,,c" gives
// a, b and c. An item of blanks alone is wiped by the first erase, because find_first_not_of
// returns npos; the second erase then works on an empty string.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// A variable that is set but empty counts as unset, so an empty value cannot blank out a fallback.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

struct UrlParts {
  std::string scheme, host, port, rest;
};

// Splits scheme://host[:port]rest; refuses user information, backslashes and control
// characters, which browsers and this parser could read differently.
bool split_url(const std::string& url, UrlParts& out) {
  // The bound 0x21 takes in the space as well as the control characters. The loop variable is
  // unsigned so that bytes from 0x80 up do not turn negative and fall under it.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f || c == '\\') return false;
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  out.scheme = url.substr(0, sep);
  for (auto& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The authority ends at the first of these three characters, whichever comes first, so a colon
  // or @ in the path or query is never taken for part of the host.
  auto auth_end = url.find_first_of("/?#", sep + 3);
  std::string authority =
      url.substr(sep + 3, auth_end == std::string::npos ? std::string::npos : auth_end - sep - 3);
  out.rest = auth_end == std::string::npos ? "" : url.substr(auth_end);
  // Text before an @ is user information and the real host follows it, so an address that seems to
  // start with an allowed host could lead elsewhere.
  if (authority.find('@') != std::string::npos || authority.empty()) return false;
  auto colon = authority.rfind(':');
  // A bracketed IPv6 address has colons of its own, so an authority with a closing bracket is kept
  // whole as the host instead of being cut at the last colon.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
    // A colon must be followed by digits only: "localhost:" and "localhost:80a" are both refused.
    if (out.port.empty() || !std::all_of(out.port.begin(), out.port.end(), ::isdigit)) return false;
  } else {
    out.host = authority;
  }
  for (auto& c : out.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

}  // namespace

std::vector<std::string> default_redirect_allow() {
  return {"pennix://auth/callback", "http://127.0.0.1:*", "http://localhost:*"};
}

// The candidate has to pass split_url before any entry is looked at, exact entries included, so an
// address with user information or a backslash is refused even if the list holds that very text.
bool redirect_allowed(const std::vector<std::string>& allow, const std::string& url) {
  UrlParts cand;
  if (!split_url(url, cand)) return false;
  for (const auto& entry : allow) {
    // An entry ending in ":*" is an origin pattern. The two characters are cut off before parsing
    // because split_url accepts only digits as a port; a pattern that still does not parse is
    // skipped and matches nothing.
    if (entry.size() > 2 && entry.compare(entry.size() - 2, 2, ":*") == 0) {
      UrlParts pat;
      if (!split_url(entry.substr(0, entry.size() - 2), pat)) continue;
      if (cand.scheme == pat.scheme && cand.host == pat.host &&
          (cand.rest.empty() || cand.rest[0] == '/' || cand.rest[0] == '?' || cand.rest[0] == '#'))
        return true;
      continue;
    }
    if (url == entry) return true;
    if (url.size() > entry.size() && url.compare(0, entry.size(), entry) == 0 &&
        (url[entry.size()] == '?' || url[entry.size()] == '#'))
      return true;
  }
  return false;
}

std::string load_or_create_secret_file(const std::string& path) {
  // An existing file is read and never rewritten: a first line shorter than 32 characters throws
  // instead of being replaced, since a new secret would invalidate whatever was signed with the
  // old one.
  if (fs::exists(path)) {
    std::ifstream in(path);
    std::string secret;
    std::getline(in, secret);
    if (secret.size() >= 32) return secret;
    throw std::runtime_error(path + " holds no usable secret");
  }
  const std::string secret = util::random_hex(32);
  // O_EXCL makes the open fail if another process created the file after the check above, so a
  // secret already written there is not overwritten. The mode is given at creation, which leaves
  // no moment with wider permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::string line = secret + "\n";
  // A short write counts as a failure too, so a secret that did not reach the file in full is
  // never returned.
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
  return secret;
}

// The variable itself wins, and the _FILE variant is looked up only when it is empty. The source
// variable follows that choice so the errors name the setting that was really used.
std::string secret_from_environment(const std::string& name) {
  std::string value = env_or(name.c_str(), "");
  std::string source = name;
  if (value.empty()) {
    const std::string file = env_or((name + "_FILE").c_str(), "");
    if (file.empty()) return {};
    source = name + "_FILE";
    std::ifstream in(file);
    if (!in) throw std::runtime_error(source + ": cannot read " + file);
    std::getline(in, value);
    // getline drops only the newline, so a carriage return from a Windows line ending or trailing
    // blanks would otherwise become part of the secret. Leading blanks are kept, and a value taken
    // directly from the variable is not trimmed.
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
      value.pop_back();
  }
  // Applies to both sources. A _FILE setting whose first line is empty therefore throws, and is
  // not mistaken for a secret that was never set.
  if (value.size() < 32) throw std::runtime_error(source + " must hold at least 32 characters");
  return value;
}

// When the environment supplies the secret, the data folder is neither read nor written.
std::string load_or_create_jwt_secret(const std::string& data_dir) {
  std::string from_env = secret_from_environment("PENNIX_JWT_SECRET");
  if (!from_env.empty()) return from_env;
  return load_or_create_secret_file((fs::path(data_dir) / "jwt_secret").string());
}

// The string alternative carries the --help text as well as errors, so a caller cannot tell the
// two apart by type. The environment is read before the flag loop so that each flag overwrites its
// variable.
std::variant<Settings, std::string> parse_settings(int argc, char** argv) {
  Settings s;
  s.migrations_dir = env_or("PENNIX_MIGRATIONS_DIR", PENNIX_MIGRATIONS_DIR);
  s.publishable_key = env_or("PENNIX_PUBLISHABLE_KEY", PENNIX_DEFAULT_PUBLISHABLE_KEY);
  s.database_url = env_or("PENNIX_DATABASE_URL", "");
  s.site_url = env_or("PENNIX_SITE_URL", "pennix://auth/callback");
  s.public_url = env_or("PENNIX_PUBLIC_URL", "");
  std::string allow = env_or("PENNIX_REDIRECT_ALLOW", "");
  s.redirect_allow = allow.empty() ? default_redirect_allow() : split_list(allow);
  s.pg_bin_dir = db::find_postgres_bin_dir();
  s.smtp.url = env_or("PENNIX_SMTP_URL", "");
  s.smtp.user = env_or("PENNIX_SMTP_USER", "");
  s.smtp.password = env_or("PENNIX_SMTP_PASSWORD", "");
  s.smtp.from = env_or("PENNIX_SMTP_FROM", "");
  s.smtp.ca_file = env_or("PENNIX_SMTP_CA_FILE", "");
  // The limits stay text until the flags are read and are parsed once further down, so a malformed
  // variable does no harm when a flag overrides it.
  std::string address_limit = env_or("PENNIX_EMAIL_LIMIT_PER_ADDRESS", "");
  std::string client_limit = env_or("PENNIX_EMAIL_LIMIT_PER_CLIENT", "");
  s.webhook_allow_private = env_or("PENNIX_WEBHOOK_ALLOW_PRIVATE", "") == "1";
  s.webhook_ca_file = env_or("PENNIX_WEBHOOK_CA_FILE", "");
  s.rates_url = env_or("PENNIX_RATES_URL", rates::kDefaultSourceUrl);

  const std::string usage =
      "usage: pennix-backend --data DIR [--port N] [--host 127.0.0.1] [--database-url URL]\n"
      "       [--migrations DIR] [--publishable-key KEY] [--redirect-allow A,B,...]\n"
      "       [--site-url URL] [--public-url URL] [--storage DIR] [--pool N] [--pg-bin DIR]\n"
      "       [--statement-timeout-ms MS]\n"
      "       [--refresh-reuse-interval SECONDS] [--email-limit-per-address N/SECONDS]\n"
      "       [--email-limit-per-client N/SECONDS]\n"
      "       [--webhook-workers N] [--webhook-per-user N] [--webhook-max-attempts N]\n"
      "       [--webhook-retry-base-ms MS]\n"
      "       [--webhook-connect-timeout-ms MS] [--webhook-timeout-ms MS]\n"
      "       [--webhook-allow-private] [--webhook-ca-file PEM] [--trusted-proxy CIDR,...]\n"
      "       [--rates-url URL|none]\n"
      "       pennix-backend --data DIR --backup FILE\n"
      "       pennix-backend --data DIR --restore FILE [--force]\n"
      "       (--data may be left out with --database-url, which writes nothing to it)\n"
      "--rates-url: where exchange rates are refreshed from, at start-up and daily (hourly after\n"
      "a failure); default the euro reference rates XML of the European Central Bank, or\n"
      "PENNIX_RATES_URL. An http(s) address answering either that XML (<Cube time=\"YYYY-MM-DD\">\n"
      "<Cube currency=\"USD\" rate=\"1.08\"/>..., rates per euro) or JSON of units per US dollar:\n"
      "{\"date\":\"YYYY-MM-DD\",\"rates\":{\"EUR\":0.92,...}} or a bare {\"EUR\":0.92,...}\n"
      "(dated the day it is read). none: no requests, the stored rates stay.\n"
      "environment: PENNIX_JWT_SECRET and PENNIX_OWNER_SECRET, or PENNIX_JWT_SECRET_FILE and\n"
      "PENNIX_OWNER_SECRET_FILE (required with --database-url, else generated into DIR); e-mail "
      "with\n"
      "PENNIX_SMTP_URL (smtp:// with STARTTLS, or smtps://), PENNIX_SMTP_FROM,\n"
      "PENNIX_SMTP_USER, PENNIX_SMTP_PASSWORD, PENNIX_SMTP_CA_FILE; webhook receivers:\n"
      "PENNIX_WEBHOOK_ALLOW_PRIVATE=1, PENNIX_WEBHOOK_CA_FILE";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own index, so the value is not read again as an option. Whatever follows
    // is taken as the value, even if it starts with dashes.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    // Catches a missing value from next() as well as std::stoi refusing text that is not a number
    // or does not fit an int, so both become a message naming the flag.
    try {
      if (a == "--data")
        s.data_dir = next();
      else if (a == "--port")
        s.port = std::stoi(next());
      else if (a == "--host")
        s.host = next();
      else if (a == "--database-url")
        s.database_url = next();
      else if (a == "--migrations")
        s.migrations_dir = next();
      else if (a == "--publishable-key")
        s.publishable_key = next();
      else if (a == "--redirect-allow")
        s.redirect_allow = split_list(next());
      else if (a == "--site-url")
        s.site_url = next();
      else if (a == "--public-url")
        s.public_url = next();
      else if (a == "--storage")
        s.storage_dir = next();
      else if (a == "--pool")
        s.db_pool_size = std::stoi(next());
      else if (a == "--statement-timeout-ms")
        s.statement_timeout_ms = std::stoi(next());
      else if (a == "--refresh-reuse-interval")
        s.refresh_reuse_seconds = std::stoi(next());
      else if (a == "--email-limit-per-address")
        address_limit = next();
      else if (a == "--email-limit-per-client")
        client_limit = next();
      else if (a == "--pg-bin")
        s.pg_bin_dir = next();
      else if (a == "--webhook-workers")
        s.webhook_workers = std::stoi(next());
      else if (a == "--webhook-per-user")
        s.webhook_per_user = std::stoi(next());
      else if (a == "--webhook-max-attempts")
        s.webhook_max_attempts = std::stoi(next());
      else if (a == "--webhook-retry-base-ms")
        s.webhook_retry_base_ms = std::stoi(next());
      else if (a == "--webhook-connect-timeout-ms")
        s.webhook_connect_timeout_ms = std::stoi(next());
      else if (a == "--webhook-timeout-ms")
        s.webhook_timeout_ms = std::stoi(next());
      else if (a == "--webhook-allow-private")
        s.webhook_allow_private = true;
      else if (a == "--webhook-ca-file")
        s.webhook_ca_file = next();
      else if (a == "--rates-url")
        s.rates_url = next();
      else if (a == "--backup")
        s.backup_file = next();
      else if (a == "--restore")
        s.restore_file = next();
      else if (a == "--force")
        s.restore_force = true;
      else if (a == "--quiet")
        s.quiet = true;
      else if (a == "--trusted-proxy")
        for (auto& cidr : split_list(next())) s.trusted_proxies.push_back(cidr);
      else if (a == "--help" || a == "-h")
        return usage;
      else
        return "unknown option " + a + "\n" + usage;
    } catch (const std::exception& e) {
      return std::string("bad value for ") + a + ": " + e.what();
    }
  }
  // From here on, an empty database_url implies a data_dir, which the default storage folder at
  // the end relies on.
  if (s.data_dir.empty() && s.database_url.empty()) return "--data DIR is required\n" + usage;
  if (!s.backup_file.empty() && !s.restore_file.empty())
    return "--backup and --restore cannot be used together";
  if (s.restore_force && s.restore_file.empty()) return "--force goes with --restore FILE";
  // Reached when --database-url alone satisfied the first check: a restore writes into the data
  // folder, so it needs one all the same.
  if (!s.restore_file.empty() && s.data_dir.empty()) return "--restore needs --data DIR";
  if (s.port < 0 || s.port > 65535) return "--port must be 0..65535";
  if (s.publishable_key.empty()) return "a publishable key is required (--publishable-key)";
  if (s.db_pool_size < 1 || s.db_pool_size > 50) return "--pool must be 1..50";
  if (s.statement_timeout_ms < 0 || s.statement_timeout_ms > 3600000)
    return "--statement-timeout-ms must be 0..3600000";
  if (s.refresh_reuse_seconds < 0 || s.refresh_reuse_seconds > 3600)
    return "--refresh-reuse-interval must be 0..3600";
  // The tuples hold pointers so that the parsed limit lands in s itself. Empty text leaves the
  // default from Settings in place, for example 5 e-mails in 600 seconds per address; the longest
  // window named in the message is 604800 seconds, a week.
  for (auto [text, limit, name] :
       {std::tuple{&address_limit, &s.email_limit_per_address, "--email-limit-per-address"},
        std::tuple{&client_limit, &s.email_limit_per_client, "--email-limit-per-client"}}) {
    if (text->empty()) continue;
    auto parsed = auth::parse_rate_limit(*text);
    if (!parsed)
      return std::string(name) + " must be N/SECONDS (N >= 1, SECONDS 1.." +
             std::to_string(7 * 24 * 3600) + ")";
    *limit = *parsed;
  }
  // The probe is discarded after each entry; it only shows whether the entry parses, so that a
  // typing error stops the start with a message.
  for (const auto& cidr : s.trusted_proxies)
    if (http::TrustedProxies probe; !probe.add(cidr))
      return "--trusted-proxy: " + cidr + " is not an address or ADDRESS/BITS";
  if (!s.smtp.url.empty())
    if (auto problem = mail::check_smtp_settings(s.smtp)) return *problem;
  if (s.webhook_workers < 0 || s.webhook_workers > 16) return "--webhook-workers must be 0..16";
  if (s.webhook_per_user < 1 || s.webhook_per_user > 16) return "--webhook-per-user must be 1..16";
  if (s.webhook_max_attempts < 1 || s.webhook_max_attempts > 100)
    return "--webhook-max-attempts must be 1..100";
  if (s.webhook_retry_base_ms < 10 || s.webhook_retry_base_ms > 3600000)
    return "--webhook-retry-base-ms must be 10..3600000";
  if (s.webhook_connect_timeout_ms < 100 || s.webhook_connect_timeout_ms > 120000)
    return "--webhook-connect-timeout-ms must be 100..120000";
  if (s.webhook_timeout_ms < 100 || s.webhook_timeout_ms > 600000)
    return "--webhook-timeout-ms must be 100..600000";
  if (!s.webhook_ca_file.empty() && !fs::is_regular_file(s.webhook_ca_file))
    return "--webhook-ca-file: no such file " + s.webhook_ca_file;
  // The word none is tested first because it is a switch and not a URL, so it must not reach the
  // URL check.
  if (s.rates_url != "none" && !rates::valid_source_url(s.rates_url))
    return "--rates-url must be an http or https URL, or none";
  if (shared_database(s)) {
    // Every backend on the database must sign and check the same tokens and cookies: the
    // secrets are settings here, never generated (a generated one would differ per backend).
    try {
      s.jwt_secret = secret_from_environment("PENNIX_JWT_SECRET");
      s.owner_secret = secret_from_environment("PENNIX_OWNER_SECRET");
    } catch (const std::exception& e) {
      return e.what();
    }
    // An empty value here means neither NAME nor NAME_FILE was set; one that is set but too short
    // or unreadable has already thrown above. That is why the two cases give different messages.
    for (auto [value, name] : {std::pair{&s.jwt_secret, "PENNIX_JWT_SECRET"},
                               std::pair{&s.owner_secret, "PENNIX_OWNER_SECRET"}})
      if (value->empty())
        return std::string("with --database-url every backend must share its secrets: set ") +
               name + " or " + name + "_FILE (at least 32 characters)";
  } else if (s.storage_dir.empty()) {
    // Only a private cluster gets this default. With a shared database storage_dir stays as given,
    // since no data folder may be assumed.
    s.storage_dir = (fs::path(s.data_dir) / "storage").string();
  }
  return s;
}

}  // namespace pennix
