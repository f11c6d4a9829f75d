// /auth/v1: e-mail sign-in links with PKCE (limited per address and client, sent by SMTP or
// kept in the local outbox), the provider stand-in (a local account chooser, PKCE only),
// code and refresh-token grants, the user endpoint and sign-out, answering in the shapes the
// client library expects. Access tokens are HS256 JWTs valid for one hour; refresh tokens
// rotate on every use; link tokens, codes and refresh tokens are stored only as hashes.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/pg.h"
#include "http/owner.h"
#include "mail/outbox.h"
#include "settings.h"

namespace pennix::auth {

inline constexpr int kAccessTokenSeconds = 3600;
inline constexpr int kLinkValidMinutes = 10;
inline constexpr int kCodeValidMinutes = 5;

// The user metadata (`data`) a sign-in request may carry: it is kept with the account and sent
// back with every user object, so anyone able to ask for a link must not be able to make it big.
inline constexpr std::size_t kMaxUserMetadataBytes = 4096;  // as compact JSON
inline constexpr int kMaxUserMetadataDepth = 8;             // nested objects and arrays

// Why `data` cannot be stored as user metadata (not an object, too large, nested too deep), or
// nullopt when it can.
std::optional<std::string> user_metadata_problem(const nlohmann::json& data);

// The part of the user metadata that goes into access tokens: only the short display names.
// Tokens travel in a header on every request, so their size must not depend on what a user
// (or someone pre-registering the address) put into the metadata; the whole metadata is in the
// user object.
nlohmann::json token_user_metadata(const nlohmann::json& metadata);

// Whether `s` is a UUID in its text form (what the database accepts as one).
bool uuid_text(std::string_view s);

// Sessions recently found live in the database, so that checking every request's session is
// a look-up in memory most of the time. A sign-out through this process forgets its sessions at
// once; one through another process on the same database is seen once the entry is `ttl` old.
class SessionCache {
 public:
  using Clock = std::chrono::steady_clock;
  SessionCache(Clock::duration ttl, std::size_t capacity);

  bool live(const std::string& session_id, const std::string& user_id, Clock::time_point now) const;
  // Taken before asking the database; remember() drops a result that a forget() overtook.
  std::uint64_t generation() const;
  void remember(const std::string& session_id, const std::string& user_id, std::uint64_t generation,
                Clock::time_point now);
  void forget(const std::string& session_id);
  std::size_t size() const;

 private:
  struct Entry {
    std::string user_id;
    Clock::time_point checked;
  };
  const Clock::duration ttl_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t generation_ = 0;
};

class AuthService {
 public:
  AuthService(db::Pool& pool, const Settings& settings, mail::Outbox& outbox,
              http::OwnerGate& owner, std::string public_url);

  // `path` is the part after /auth/v1 (e.g. "/otp").
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& path);

  // The verified claims of a user's access token whose session is still live (not signed
  // out), or nullopt. May ask the database (db::PgError when it is unavailable).
  std::optional<nlohmann::json> verify_access_token(const std::string& token) const;

  // For routes that also serve the service role: the claims of a user's token as
  // verify_access_token gives them, or of a valid service_role token (it has no session).
  std::optional<nlohmann::json> verify_user_or_service_token(const std::string& token) const;

 private:
  void otp(const httplib::Request& req, httplib::Response& res);
  void verify_get(const httplib::Request& req, httplib::Response& res);
  void verify_post(const httplib::Request& req, httplib::Response& res);
  void authorize_get(const httplib::Request& req, httplib::Response& res);
  void authorize_post(const httplib::Request& req, httplib::Response& res);
  void token(const httplib::Request& req, httplib::Response& res);
  void user(const httplib::Request& req, httplib::Response& res);
  void logout(const httplib::Request& req, httplib::Response& res);

  // Finishes a sign-in in the browser: a code for PKCE, else tokens in the fragment.
  std::string complete_redirect(db::Connection& c, const std::string& user_id,
                                const std::string& code_challenge, const std::string& provider,
                                const std::string& redirect_to);
  nlohmann::json issue_session(db::Connection& c, const std::string& user_id,
                               const std::string& method, const std::string& session_id = {});
  std::string find_or_create_user(db::Connection& c, const std::string& email,
                                  const std::string& provider, bool create);
  std::optional<nlohmann::json> bearer_claims(const httplib::Request& req, httplib::Response& res);
  // A validly signed, unexpired token of the authenticated role; its session is not looked at.
  std::optional<nlohmann::json> signed_user_claims(const std::string& token) const;
  bool session_live(const nlohmann::json& claims) const;
  // Marks the address confirmed, applying `metadata` (JSON text) only if this confirms it.
  void confirm_address(db::Connection& c, const std::string& user_id,
                       const std::optional<std::string>& metadata);

  db::Pool& pool_;
  const Settings& settings_;
  mail::Outbox& outbox_;
  http::OwnerGate& owner_;
  std::string public_url_;
  // PENNIX_SESSION_CHECK=off (read once) skips the session look-up, for benchmarks that
  // measure what it costs.
  bool session_check_ = true;
  mutable SessionCache sessions_;
};

// GoTrue's error body, with the API version header that makes the client read `code`.
void auth_error(httplib::Response& res, int status, const std::string& code,
                const std::string& message);

}  // namespace pennix::auth
