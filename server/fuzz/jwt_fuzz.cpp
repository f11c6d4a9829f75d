// The access-token reader. Half the inputs are tokens as they come; the other half are payloads
// this target signs with the right secret, so the reading of claims behind a valid signature
// (`exp` of any type, any JSON) is reached too. Every input is accepted or refused, nothing more.
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/jwt.h"
#include "util/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string secret = "fuzz-secret-fuzz-secret-fuzz-secret-0123";
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string token;
  if (data[0] & 1) {
    const std::string input =
        pennix::util::base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." +
        pennix::util::base64url_encode(rest);
    token = input + "." + pennix::util::base64url_encode(pennix::util::hmac_sha256_raw(secret, input));
  } else {
    token = std::string(rest);
  }
  (void)pennix::auth::jwt_verify(token, secret, 1'800'000'000);
  return 0;
}
