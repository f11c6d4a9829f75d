// JWT signing and verification, PKCE and the redirect allow-list.
#include <gtest/gtest.h>

#include "auth/jwt.h"
#include "auth/pkce.h"
#include "settings.h"
#include "util/encoding.h"

using namespace pennix;
using nlohmann::json;

namespace {
const std::string kSecret = "0123456789abcdef0123456789abcdef-test-secret";
const std::int64_t kNow = 1'800'000'000;

std::string forge(const std::string& header, const json& claims, const std::string& sig) {
  return util::base64url_encode(header) + "." + util::base64url_encode(claims.dump()) + "." + sig;
}
}  // namespace

TEST(Jwt, SignedTokenVerifies) {
  json claims = {{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}};
  auto token = auth::jwt_sign(claims, kSecret);
  auto result = auth::jwt_verify(token, kSecret, kNow);
  ASSERT_TRUE(std::holds_alternative<json>(result));
  EXPECT_EQ(std::get<json>(result)["sub"], "u1");
}

TEST(Jwt, RefusedTable) {
  json claims = {{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}};
  const std::string good = auth::jwt_sign(claims, kSecret);
  const std::string payload_of_other = util::base64url_encode(
      json{{"sub", "u2"}, {"role", "authenticated"}, {"exp", kNow + 60}}.dump());
  const std::string body = good.substr(0, good.rfind('.'));
  const std::string swapped =
      body.substr(0, body.find('.') + 1) + payload_of_other + good.substr(good.rfind('.'));
  struct Case {
    std::string name, token;
    auth::JwtError expected;
  };
  const std::vector<Case> cases = {
      {"alg none", forge(R"({"alg":"none","typ":"JWT"})", claims, ""),
       auth::JwtError::BadAlgorithm},
      {"alg HS512", forge(R"({"alg":"HS512"})", claims, "AAAA"), auth::JwtError::BadAlgorithm},
      {"no alg", forge(R"({"typ":"JWT"})", claims, "AAAA"), auth::JwtError::BadAlgorithm},
      {"wrong secret", auth::jwt_sign(claims, "another-secret-another-secret-xx"),
       auth::JwtError::BadSignature},
      {"payload swapped", swapped, auth::JwtError::BadSignature},
      {"expired", auth::jwt_sign({{"sub", "u1"}, {"exp", kNow - 1}}, kSecret),
       auth::JwtError::Expired},
      {"expires now", auth::jwt_sign({{"sub", "u1"}, {"exp", kNow}}, kSecret),
       auth::JwtError::Expired},
      {"no exp", auth::jwt_sign({{"sub", "u1"}}, kSecret), auth::JwtError::Expired},
      {"two parts", "abc.def", auth::JwtError::Malformed},
      {"four parts", good + ".x", auth::JwtError::Malformed},
      {"not base64", "a*b.c*d.e*f", auth::JwtError::Malformed},
      {"empty", "", auth::JwtError::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = auth::jwt_verify(c.token, kSecret, kNow);
    ASSERT_TRUE(std::holds_alternative<auth::JwtError>(r));
    EXPECT_EQ(std::get<auth::JwtError>(r), c.expected);
  }
}

TEST(Pkce, S256Table) {
  // Challenge computed independently (openssl dgst -sha256 -binary | base64url).
  const std::string verifier = "dBjftJeZ4CVP-mB92K1uhbkf_d_zX4-pP5rGhwqNwQo";
  const std::string challenge = "olV-h8ecgezMlGx9TWs5brxV5EHhyZ3h_exR3JYb4V0";
  EXPECT_TRUE(auth::pkce_challenge_well_formed(challenge));
  EXPECT_TRUE(auth::pkce_verify(verifier, challenge));
  struct Case {
    std::string verifier, challenge;
  };
  const std::vector<Case> refused = {
      {verifier + "x", challenge},
      {verifier, challenge.substr(0, 42) + "A"},
      {verifier, verifier},  // plain method is not accepted
      {"short", challenge},
      {std::string(129, 'a'), challenge},
      {verifier.substr(0, 42) + " ", challenge},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(auth::pkce_verify(c.verifier, c.challenge)) << c.verifier;
  EXPECT_TRUE(auth::pkce_method_supported("s256"));
  EXPECT_TRUE(auth::pkce_method_supported("S256"));
  EXPECT_FALSE(auth::pkce_method_supported("plain"));
  EXPECT_FALSE(auth::pkce_challenge_well_formed("too-short"));
}

TEST(RedirectAllowList, DefaultTable) {
  const auto allow = default_redirect_allow();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"pennix://auth/callback", true},
      {"pennix://auth/callback?next=x", true},
      {"http://127.0.0.1:5173/en/account", true},
      {"http://localhost:3000", true},
      {"http://localhost/cb", true},
      {"http://LOCALHOST:8080/x", true},
      {"pennix://auth/callbackx", false},
      {"pennix://auth/other", false},
      {"pennix://evil/callback", false},
      {"https://evil.example.com/cb", false},
      {"http://127.0.0.1.evil.example.com/", false},
      {"http://127.0.0.1:80@evil.example.com/", false},
      {"http://localhost:80\\@evil.example.com/", false},
      {"http://localhost.evil.example.com:80/", false},
      {"https://127.0.0.1:8443/", false},
      {"javascript:alert(1)", false},
      {"//evil.example.com", false},
      {"http://localhost:abc/", false},
      {"http://localhost:80 /x", false},
      {"", false},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(redirect_allowed(allow, url), expected) << url;
}
