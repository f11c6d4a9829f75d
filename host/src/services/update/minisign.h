// minisign signature checks (primitives in signing.h): Ed25519 over the file (legacy "Ed") or over
// its BLAKE2b-512 hash (pre-hashed "ED"), plus the global signature over the trusted comment.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace pennix::update {

// Base64 (standard alphabet, padding required), ignoring line breaks; nullopt-like error when
// the text is not base64.
Result<std::string> base64_decode(std::string_view text);

// `public_key`: a minisign public-key file (comment line + key line), base64-encoded as one
// string, or the key line alone. `signature`: a minisign signature file, base64-encoded.
// Succeeds only when the signature is well-formed, made by that key, verifies over `data`, and
// its global signature verifies over (signature || trusted comment); answers that trusted
// comment (without the "trusted comment: " prefix), now known to come from the key's holder.
Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                                    std::string_view public_key);

}  // namespace pennix::update
