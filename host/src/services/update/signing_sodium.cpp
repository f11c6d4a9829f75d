/*
 * Backs the signing seam with libsodium: signature checking, hashing and base64 decoding each come
 * down to one library call whose outcome is turned into the seam's own types.
 */
#include <sodium.h>

#include "services/update/signing.h"

namespace pennix::update::signing {

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES &&
              kSignatureBytes == crypto_sign_BYTES && kHashBytes == crypto_generichash_BYTES_MAX);

bool ready() {
  return sodium_init() >= 0;
}

bool ed25519_verify(std::span<const std::uint8_t, kSignatureBytes> signature,
                    std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, kPublicKeyBytes> key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

std::array<std::uint8_t, kHashBytes> blake2b_512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, kHashBytes> hash{};
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  return hash;
}

Result<std::string> base64_decode(std::string_view text) {
  if (!ready()) return Error{"libsodium cannot start"};
  // Three bytes per four characters plus room for a partial group: 88 characters get 69 bytes,
  // enough for the 64 they encode.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With `end` given, decoding stops at a foreign character without failing, so `end` must also
  // have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return Error{"not valid base64"};
  out.resize(length);
  return out;
}

}  // namespace pennix::update::signing
