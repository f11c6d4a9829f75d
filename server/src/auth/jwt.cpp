/*
 * Builds and checks tokens made of three base64url parts joined by dots. Signing computes the HMAC
 * over the encoded header and payload as they stand in the token, and verifying recomputes it over
 * the same characters, so the result does not depend on how JSON is serialised again. Verification
 * goes from shape to algorithm to signature to expiry and returns at the first failure, and claims
 * come back only after the last check.
 */
#include "auth/jwt.h"

#include "util/encoding.h"
#include "util/json_depth.h"

namespace pennix::auth {

using nlohmann::json;

std::string jwt_sign(const json& claims, const std::string& secret) {
  const std::string header = util::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  // dump() throws on a string that is not valid UTF-8, so such claims give an exception instead of
  // a token.
  const std::string payload = util::base64url_encode(claims.dump());
  const std::string signing_input = header + "." + payload;
  return signing_input + "." + util::base64url_encode(util::hmac_sha256_raw(secret, signing_input));
}

std::variant<json, JwtError> jwt_verify(const std::string& token, const std::string& secret,
                                        std::int64_t now) {
  const auto dot1 = token.find('.');
  if (dot1 == std::string::npos) return JwtError::Malformed;
  const auto dot2 = token.find('.', dot1 + 1);
  // Exactly two dots are accepted: "a.b" and "a.b.c.d" are both malformed.
  if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos)
    return JwtError::Malformed;
  auto header_raw = util::base64url_decode(std::string_view(token).substr(0, dot1));
  auto payload_raw =
      util::base64url_decode(std::string_view(token).substr(dot1 + 1, dot2 - dot1 - 1));
  auto sig = util::base64url_decode(std::string_view(token).substr(dot2 + 1));
  if (!header_raw || !payload_raw || !sig) return JwtError::Malformed;
  // Read before the signature is checked: a forged token must not nest deep enough to matter.
  if (!util::json_depth_within(*header_raw) || !util::json_depth_within(*payload_raw))
    return JwtError::Malformed;
  json header, claims;
  try {
    header = json::parse(*header_raw);
    claims = json::parse(*payload_raw);
  } catch (const json::exception&) {
    return JwtError::Malformed;
  }
  if (!header.is_object() || !claims.is_object()) return JwtError::Malformed;
  if (!header.contains("alg") || header["alg"] != "HS256") return JwtError::BadAlgorithm;
  // The signed text is everything before the second dot: in "aa.bbb.cc" dot2 is 6 and the HMAC
  // covers "aa.bbb".
  const std::string expected =
      util::hmac_sha256_raw(secret, std::string_view(token).substr(0, dot2));
  if (!util::equal_constant_time(expected, *sig)) return JwtError::BadSignature;
  // A missing or non-numeric exp counts as expired, and the limit is exclusive: exp 1000 passes at
  // 999 and fails at 1000.
  if (!claims.contains("exp") || !claims["exp"].is_number() ||
      claims["exp"].get<double>() <= static_cast<double>(now))
    return JwtError::Expired;
  return claims;
}

const char* to_string(JwtError e) {
  switch (e) {
    case JwtError::Malformed:
      return "malformed token";
    case JwtError::BadAlgorithm:
      return "signing method not allowed";
    case JwtError::BadSignature:
      return "signature is invalid";
    case JwtError::Expired:
      return "token is expired";
  }
  return "invalid token";
}

}  // namespace pennix::auth
