// Small encoding and crypto helpers shared by the backend modules: base64url, SHA-256,
// HMAC-SHA-256, random tokens, URL encoding and timestamps. libsodium does the crypto.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pennix::util {

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

std::string sha256_raw(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_raw(std::string_view key, std::string_view data);
std::string to_hex(std::string_view bytes);

// Constant-time comparison of two strings (length leaks, content does not).
bool equal_constant_time(std::string_view a, std::string_view b);

// `bytes` random bytes as lower-case hex, from the system's CSPRNG.
std::string random_hex(std::size_t bytes);
std::string random_uuid();

std::string url_encode(std::string_view text);
std::string url_decode(std::string_view text, bool plus_as_space = true);

std::string html_escape(std::string_view text);

// Seconds since the Unix epoch.
std::int64_t unix_now();
// ISO 8601 UTC with milliseconds, e.g. 2026-01-31T08:15:00.000Z.
std::string iso_now();

}  // namespace pennix::util
