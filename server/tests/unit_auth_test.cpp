// JWT signing and verification, PKCE, the redirect allow-list, the limits on user metadata and
// the cache of live sessions.
#include <gtest/gtest.h>

#include "auth/auth_service.h"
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

namespace {
// An object `levels` deep: {"a":{"a":...{}}}.
json nested_object(int levels) {
  json v = json::object();
  for (int i = 1; i < levels; ++i) v = json{{"a", std::move(v)}};
  return v;
}
// An object whose compact JSON is exactly `bytes` long: {"k":"xxx..."}.
json metadata_of_size(std::size_t bytes) {
  return json{{"k", std::string(bytes - std::string(R"({"k":""})").size(), 'x')}};
}
}  // namespace

TEST(UserMetadata, LimitsTable) {
  struct Case {
    const char* name;
    json data;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"empty object", json::object(), true},
      {"display name", {{"name", "Ada"}, {"full_name", "Ada Lovelace"}}, true},
      {"at the size limit", metadata_of_size(auth::kMaxUserMetadataBytes), true},
      {"one byte over", metadata_of_size(auth::kMaxUserMetadataBytes + 1), false},
      {"9 KB field", {{"bio", std::string(9000, 'x')}}, false},
      {"at the depth limit", nested_object(auth::kMaxUserMetadataDepth), true},
      {"one level deeper", nested_object(auth::kMaxUserMetadataDepth + 1), false},
      {"deep through arrays",
       {{"a", json::parse(std::string(8, '[') + std::string(8, ']'))}},
       false},
      {"array", json::array({1, 2}), false},
      {"string", "name", false},
      {"number", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto problem = auth::user_metadata_problem(c.data);
    EXPECT_EQ(!problem.has_value(), c.accepted) << problem.value_or("");
    if (problem) {
      EXPECT_NE(problem->find("data"), std::string::npos) << *problem;
    }
  }
}

TEST(UserMetadata, TokensCarryOnlyShortDisplayNames) {
  const std::string long_name(257, 'n');
  struct Case {
    const char* name;
    json metadata, expected;
  };
  const std::vector<Case> cases = {
      {"names kept, the rest left to the user object",
       {{"name", "Ada"}, {"full_name", "Ada L"}, {"bio", "long text"}, {"email", "a@b.c"}},
       {{"name", "Ada"}, {"full_name", "Ada L"}}},
      {"a long name is left out",
       {{"name", long_name}, {"full_name", "Ada"}},
       {{"full_name", "Ada"}}},
      {"a 256-byte name is kept",
       {{"name", std::string(256, 'n')}},
       {{"name", std::string(256, 'n')}}},
      {"names that are not text are left out",
       {{"name", json{{"x", 1}}}, {"full_name", 7}},
       json::object()},
      {"not an object", json::array({"name"}), json::object()},
      {"null", nullptr, json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(auth::token_user_metadata(c.metadata), c.expected);
  }
}

TEST(RequestBody, UuidTextTable) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"0f8fad5b-d9cb-469f-a165-70867728950", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950ee", false},
      {"0f8fad5bd-9cb-469f-a165-70867728950e", false},
      {"0f8fad5b-d9cb-469f-a165-7086772895g0", false},
      {"'; drop table x; --------------------", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(auth::uuid_text(text), expected) << text;
}

TEST(SessionCache, LiveForTheTtlOnlyAndForgottenAtOnce) {
  using Clock = auth::SessionCache::Clock;
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  const auto ttl = std::chrono::seconds(5);
  auth::SessionCache cache(ttl, 100);
  EXPECT_FALSE(cache.live("s1", "u1", t0));
  cache.remember("s1", "u1", cache.generation(), t0);
  struct Case {
    const char* name;
    std::string session, user;
    Clock::duration later;
    bool live;
  };
  const std::vector<Case> cases = {
      {"just checked", "s1", "u1", {}, true},
      {"just inside the ttl", "s1", "u1", ttl - std::chrono::milliseconds(1), true},
      {"at the ttl", "s1", "u1", ttl, false},
      {"another user's token naming this session", "s1", "u2", {}, false},
      {"another session", "s2", "u1", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cache.live(c.session, c.user, t0 + c.later), c.live) << c.name;

  cache.forget("s1");
  EXPECT_FALSE(cache.live("s1", "u1", t0));
}

TEST(SessionCache, ALookUpOvertakenBySignOutIsNotRemembered) {
  const auto now = auth::SessionCache::Clock::now();
  auth::SessionCache cache(std::chrono::seconds(5), 100);
  // The database said "live" before a sign-out in this process ended the session.
  const auto before = cache.generation();
  cache.forget("s1");
  cache.remember("s1", "u1", before, now);
  EXPECT_FALSE(cache.live("s1", "u1", now));
  cache.remember("s1", "u1", cache.generation(), now);
  EXPECT_TRUE(cache.live("s1", "u1", now));
}

TEST(SessionCache, StaysWithinItsCapacity) {
  using Clock = auth::SessionCache::Clock;
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  const auto later = t0 + std::chrono::seconds(6);
  auth::SessionCache cache(std::chrono::seconds(5), 10);
  for (int i = 0; i < 10; ++i)
    cache.remember("old" + std::to_string(i), "u", cache.generation(), t0);
  EXPECT_EQ(cache.size(), 10u);
  // Full: the expired entries make room.
  cache.remember("new0", "u", cache.generation(), later);
  EXPECT_EQ(cache.size(), 1u);
  // Full of live entries: it starts over rather than grow.
  for (int i = 1; i <= 20; ++i)
    cache.remember("new" + std::to_string(i), "u", cache.generation(), later);
  EXPECT_LE(cache.size(), 10u);
  EXPECT_TRUE(cache.live("new20", "u", later));
}
