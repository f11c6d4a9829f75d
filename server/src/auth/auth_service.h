// /auth/v1: e-mail sign-in links with PKCE (limited per address and client, sent by SMTP or
// kept in the local outbox), the provider stand-in (a local account chooser, PKCE only),
// code and refresh-token grants, the user endpoint and sign-out, answering in the shapes the
// client library expects. Access tokens are HS256 JWTs valid for one hour; refresh tokens
// rotate on every use; link tokens, codes and refresh tokens are stored only as hashes.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "db/pg.h"
#include "http/owner.h"
#include "mail/outbox.h"
#include "settings.h"

namespace pennix::auth {

inline constexpr int kAccessTokenSeconds = 3600;
inline constexpr int kLinkValidMinutes = 10;
inline constexpr int kCodeValidMinutes = 5;

class AuthService {
 public:
  AuthService(db::Pool& pool, const Settings& settings, mail::Outbox& outbox,
              http::OwnerGate& owner, std::string public_url);

  // `path` is the part after /auth/v1 (e.g. "/otp").
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& path);

  // The verified claims of a user's access token, or nullopt.
  std::optional<nlohmann::json> verify_access_token(const std::string& token) const;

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
                                  const nlohmann::json& metadata, const std::string& provider,
                                  bool create);
  std::optional<nlohmann::json> bearer_claims(const httplib::Request& req, httplib::Response& res);

  db::Pool& pool_;
  const Settings& settings_;
  mail::Outbox& outbox_;
  http::OwnerGate& owner_;
  std::string public_url_;
};

// GoTrue's error body, with the API version header that makes the client read `code`.
void auth_error(httplib::Response& res, int status, const std::string& code,
                const std::string& message);

}  // namespace pennix::auth
