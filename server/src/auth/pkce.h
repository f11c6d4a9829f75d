// PKCE (RFC 7636) with the S256 method, the one the client library uses.
#pragma once

#include <string>

namespace pennix::auth {

// True when `method` names S256 (any letter case); the plain method is not offered.
bool pkce_method_supported(const std::string& method);
// A challenge is the base64url SHA-256 of a 43..128 character verifier: 43 characters.
bool pkce_challenge_well_formed(const std::string& challenge);
bool pkce_verify(const std::string& verifier, const std::string& challenge);

}  // namespace pennix::auth
