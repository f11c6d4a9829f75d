/*
 * Recognises the backend's owner by a cookie that holds a secret. handover_path() makes a link
 * with a one-time token, handover() trades that token for the cookie, and is_owner() checks the
 * cookie on later requests. form_token() signs a form's fields and time with the same secret, and
 * form_token_valid() recomputes the signature. The mutex guards only the hash of the outstanding
 * token. The free functions read cookies, judge where a request came from and choose a port
 * number.
 */
#include "http/owner.h"

#include <filesystem>
#include "settings.h"
#include "util/encoding.h"

namespace fs = std::filesystem;

namespace pennix::http {

namespace {

// Browsers keep a cookie for at most about 400 days.
constexpr int kCookieMaxAge = 400 * 24 * 3600;

std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

// The title is escaped but the body goes in as it is, so callers must pass finished HTML.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
         util::html_escape(title) +
         "</title><style>body{font-family:sans-serif;max-width:40rem;margin:3rem auto;padding:0 "
         "1rem;color:#222}code{background:#eee;padding:.1rem .3rem}</style></head><body>" +
         body + "</body></html>";
}

}  // namespace

// The first cookie of that name wins, and a missing one looks the same as an empty one. Pairs
// split at the first "=", so "b=x=y" gives "x=y" for b.
std::string cookie_value(const httplib::Request& req, const std::string& name) {
  for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::size_t start = 0;
    while (start <= header.size()) {
      auto end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      const std::string pair = header.substr(start, end - start);
      const auto eq = pair.find('=');
      if (eq != std::string::npos && trim(pair.substr(0, eq)) == name)
        return trim(pair.substr(eq + 1));
      start = end + 1;
    }
  }
  return {};
}

bool cross_site(const httplib::Request& req) {
  // Browsers that send Sec-Fetch-Site say where the request came from, and no page can set it.
  // Origin can read "null" on the backend's own pages (a strict referrer policy), so it decides
  // only without that header.
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  // "none" is a request the user started, such as a typed address. "same-site" counts as
  // cross-site here, since it also covers other ports of the same host.
  if (!site.empty()) return site != "same-origin" && site != "none";
  const std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return false;
  return origin != "http://" + req.get_header_value("Host");
}

// Browsers do not keep cookies apart by port, so the port in the name stops two backends on one
// host from overwriting each other's.
OwnerGate::OwnerGate(std::string secret, int port)
    : secret_(std::move(secret)), cookie_name_("pennix_owner_" + std::to_string(port)) {}

std::string OwnerGate::handover_path() {
  const std::string token = util::random_hex(24);
  std::lock_guard lock(mu_);
  // Only the hash is kept, and just one: a new link makes the previous one useless.
  handover_hash_ = util::sha256_hex(token);
  return "/_owner?token=" + token;
}

void OwnerGate::handover(const httplib::Request& req, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  const std::string token = req.get_param_value("token");
  bool spent = false;
  {
    // Comparing and clearing happen under one lock, so of two simultaneous requests with the same
    // token only one succeeds.
    std::lock_guard lock(mu_);
    if (!token.empty() && !handover_hash_.empty() &&
        util::equal_constant_time(util::sha256_hex(token), handover_hash_)) {
      handover_hash_.clear();
      spent = true;
    }
  }
  // httplib's set_header adds a field rather than replacing it, so both cookies are sent. The
  // redirect then takes the browser to an address without the token.
  if (spent) {
    // Only the pages that need it receive the cookie; never sent along from another site.
    for (const char* path : {"/_mail", "/auth/v1/authorize"})
      res.set_header("Set-Cookie", cookie_name_ + "=" + secret_ + "; Path=" + path +
                                       "; Max-Age=" + std::to_string(kCookieMaxAge) +
                                       "; HttpOnly; SameSite=Strict");
    res.status = 303;
    res.set_header("Location", "/_mail");
    return;
  }
  // An owner who opens a spent link again still reaches the page, thanks to the cookie from the
  // first time.
  if (is_owner(req)) {
    res.status = 303;
    res.set_header("Location", "/_mail");
    return;
  }
  res.status = 403;
  res.set_content(
      page("Link already used",
           "<h1>This link has been used already</h1><p>The owner link of this backend works "
           "once. Restart <code>pennix-backend</code> (or <code>make run</code>) and open the new "
           "link it prints on its console.</p>"),
      "text/html; charset=utf-8");
}

bool OwnerGate::is_owner(const httplib::Request& req) const {
  const std::string v = cookie_value(req, cookie_name_);
  return !v.empty() && util::equal_constant_time(v, secret_);
}

// The token is the time, a dot and the signature. Time and fields are both signed, so changing
// either one makes the token invalid.
std::string OwnerGate::form_token(const std::string& fields, std::int64_t now) const {
  const std::string stamp = std::to_string(now);
  return stamp + "." +
         util::base64url_encode(util::hmac_sha256_raw(secret_, "form\n" + stamp + "\n" + fields));
}

bool OwnerGate::form_token_valid(const std::string& token, const std::string& fields,
                                 std::int64_t now, std::int64_t max_age_seconds) const {
  const auto dot = token.find('.');
  // At most 12 characters, checked below to be digits, so stoll can neither throw nor overflow.
  if (dot == std::string::npos || dot == 0 || dot > 12) return false;
  const std::string stamp = token.substr(0, dot);
  for (char c : stamp)
    if (c < '0' || c > '9') return false;
  const std::int64_t at = std::stoll(stamp);
  // Allows a stamp up to 60 s ahead. With now 1000 and a maximum age of 600, stamps from 400 to
  // 1060 pass.
  if (at > now + 60 || now - at > max_age_seconds) return false;
  // The whole token is rebuilt and compared, so a stamp with leading zeros fails too.
  return util::equal_constant_time(token, form_token(fields, at));
}

int cookie_port(const std::string& public_url, int listen_port) {
  const auto sep = public_url.find("://");
  if (sep == std::string::npos) return listen_port;
  const std::string scheme = public_url.substr(0, sep);
  const auto end = public_url.find_first_of("/?#", sep + 3);
  const std::string authority =
      public_url.substr(sep + 3, end == std::string::npos ? end : end - sep - 3);
  const auto colon = authority.rfind(':');
  const auto bracket = authority.rfind(']');
  // A colon before the closing bracket belongs to an IPv6 address: "[::1]" has no port,
  // "[::1]:8080" has 8080.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string digits = authority.substr(colon + 1);
    // Five digits at most keep stoi in range. A malformed port falls back to the listening port,
    // not to the scheme's default.
    if (!digits.empty() && digits.size() <= 5 &&
        digits.find_first_not_of("0123456789") == std::string::npos)
      return std::stoi(digits);
    return listen_port;
  }
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return listen_port;
}

std::string load_or_create_owner_secret(const std::string& data_dir) {
  // Cookies and form tokens are checked against this secret, so replacing the file's content ends
  // those already handed out.
  return load_or_create_secret_file((fs::path(data_dir) / "owner_secret").string());
}

}  // namespace pennix::http
