// The primitives a minisign check stands on, behind one small seam: libsodium on Linux,
// libgcrypt on Windows (Debian has no Windows build of libsodium).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace pennix::update::signing {

inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSignatureBytes = 64;
inline constexpr size_t kHashBytes = 64;

// False when the library cannot start (then nothing verifies).
bool ready();
// Ed25519 (RFC 8032) over `message`.
bool ed25519_verify(std::span<const std::uint8_t, kSignatureBytes> signature,
                    std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, kPublicKeyBytes> key);
std::array<std::uint8_t, kHashBytes> blake2b_512(std::span<const std::uint8_t> data);
// Standard alphabet, padding required, unused bits zero; "\r" and "\n" are skipped.
Result<std::string> base64_decode(std::string_view text);

}  // namespace pennix::update::signing
