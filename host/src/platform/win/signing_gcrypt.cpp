// The minisign primitives on Windows through libgcrypt (Debian's Windows build of it), and a
// base64 reader as strict as the Linux one: standard alphabet, padding required, unused bits
// zero, line breaks skipped.
#include <gcrypt.h>

#include "services/update/signing.h"

namespace pennix::update::signing {
namespace {

struct Sexp {
  gcry_sexp_t s = nullptr;
  ~Sexp() {
    if (s) gcry_sexp_release(s);
  }
};

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool ready() {
  static const bool started = [] {
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return started;
}

bool ed25519_verify(std::span<const std::uint8_t, kSignatureBytes> signature,
                    std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, kPublicKeyBytes> key) {
  if (!ready()) return false;
  Sexp k, sig, data;
  if (gcry_sexp_build(&k.s, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(key.size()), key.data()) ||
      gcry_sexp_build(&sig.s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                      signature.data() + 32) ||
      gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()))
    return false;
  return gcry_pk_verify(sig.s, data.s, k.s) == 0;
}

std::array<std::uint8_t, kHashBytes> blake2b_512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, kHashBytes> hash{};
  if (ready()) gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, hash.data(), data.data(), data.size());
  return hash;
}

Result<std::string> base64_decode(std::string_view text) {
  const Error invalid{"not valid base64"};
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, padding = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = base64_value(c);
    if (v < 0 || padding > 0) return invalid;  // foreign character, or data after padding
    ++symbols;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Exactly the padding that completes the last group of four, and no stray bits.
  if ((symbols + padding) % 4 != 0 || padding > 2 || (padding > 0 && symbols % 4 == 0) ||
      (symbols % 4 == 1) || (acc & ((1u << bits) - 1)) != 0)
    return invalid;
  if (padding != (4 - symbols % 4) % 4) return invalid;
  return out;
}

}  // namespace pennix::update::signing
