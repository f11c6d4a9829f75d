// The local backend's browser pages (outbox, provider stand-in) belong to the person who started
// it. They prove it with a cookie holding the owner secret (DIR/owner_secret, mode 0600), which
// the browser receives once through a single-use link printed on the backend's console.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace pennix::http {

class OwnerGate {
 public:
  // `port` names the cookie, so backends on other ports of the same host keep theirs apart.
  OwnerGate(std::string secret, int port);

  // Mints the single-use hand-over token (replacing an unused one) and returns the path
  // "/_owner?token=…" that sets the cookie.
  std::string handover_path();
  // GET /_owner: spends the token and sets the cookie, then goes to the outbox.
  void handover(const httplib::Request& req, httplib::Response& res);

  bool is_owner(const httplib::Request& req) const;
  const std::string& cookie_name() const { return cookie_name_; }

  // A token binding a form to its fields, valid for `max_age_seconds` after `now`.
  std::string form_token(const std::string& fields, std::int64_t now) const;
  bool form_token_valid(const std::string& token, const std::string& fields, std::int64_t now,
                        std::int64_t max_age_seconds) const;

 private:
  std::string secret_;
  std::string cookie_name_;
  mutable std::mutex mu_;
  std::string handover_hash_;  // SHA-256 of the unused hand-over token, empty once spent
};

// The value of cookie `name` in the request's Cookie headers, or empty.
std::string cookie_value(const httplib::Request& req, const std::string& name);

// Whether a browser marked the request as coming from another site (Sec-Fetch-Site, or an
// Origin that is not this backend's own).
bool cross_site(const httplib::Request& req);

// The port that names the owner cookie: the public address's (its own, or 443 / 80 by scheme)
// when one is set, so that every backend behind one address uses the same name; otherwise the
// port the backend listens on.
int cookie_port(const std::string& public_url, int listen_port);

// Reads or creates DIR/owner_secret (mode 0600).
std::string load_or_create_owner_secret(const std::string& data_dir);

}  // namespace pennix::http
