/*
 * Checks a client's PKCE method and challenge, and later that the verifier it presents hashes to
 * that challenge.
 */
#include "auth/pkce.h"

#include <algorithm>
#include <cctype>

#include "util/encoding.h"

namespace pennix::auth {

namespace {
bool unreserved(char c) {
  // isalnum is undefined for negative values other than EOF, which a signed char above 127 would
  // become without the cast.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}
}  // namespace

bool pkce_method_supported(const std::string& method) {
  std::string m = method;
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
  return m == "s256";
}

bool pkce_challenge_well_formed(const std::string& challenge) {
  // A digest of 32 bytes is 256 bits, and at 6 bits a character that takes 43 without padding.
  return challenge.size() == 43 && std::all_of(challenge.begin(), challenge.end(), unreserved);
}

bool pkce_verify(const std::string& verifier, const std::string& challenge) {
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  if (!std::all_of(verifier.begin(), verifier.end(), unreserved)) return false;
  return util::equal_constant_time(util::base64url_encode(util::sha256_raw(verifier)), challenge);
}

}  // namespace pennix::auth
