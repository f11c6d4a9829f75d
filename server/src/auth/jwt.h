// HS256 JSON Web Tokens: signing the access tokens this backend issues and verifying the ones
// requests carry. Only HS256 is accepted; "none" and every other algorithm are refused.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace pennix::auth {

enum class JwtError { Malformed, BadAlgorithm, BadSignature, Expired };

std::string jwt_sign(const nlohmann::json& claims, const std::string& secret);

// Verified claims, or why the token was refused. `now` is seconds since the epoch.
std::variant<nlohmann::json, JwtError> jwt_verify(const std::string& token,
                                                  const std::string& secret, std::int64_t now);

const char* to_string(JwtError e);

}  // namespace pennix::auth
