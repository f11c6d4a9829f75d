/*
 * Checks a minisign signature over a download and returns its trusted comment. verify_minisign
 * unwraps the configured key and the signature file from base64, splits the file into its lines
 * and compares key ids before any cryptographic check. Two Ed25519 checks with the same key
 * follow: one over the data or its hash, one over the signature joined with the trusted comment.
 * The comment is returned only after both succeed, so callers may rely on its text.
 */
#include "services/update/minisign.h"

#include <array>
#include <cstring>
#include <vector>

#include "services/update/signing.h"

namespace pennix::update {
namespace {

// With Ed25519's 32-byte keys and 64-byte signatures these come to 42 and 74 bytes.
constexpr size_t kKeyLine = 2 + 8 + signing::kPublicKeyBytes;  // algorithm, key id, key
constexpr size_t kSigLine = 2 + 8 + signing::kSignatureBytes;  // algorithm, key id, signature

// The views point into text, which must outlive them. A final line break yields one more empty
// line ("a\n" gives "a" and ""), so callers skip empty lines. A carriage return at a line's end is
// dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

struct PublicKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, signing::kPublicKeyBytes> key{};
};

Result<PublicKey> read_public_key(std::string_view configured) {
  if (configured.empty()) return Error{"no update public key is configured in this build"};
  auto decoded = base64_decode(configured);
  if (!decoded) return Error{"the update public key is not valid base64"};
  std::string key_line;
  // Decoding once gives either the binary key line or the text of a key file. Size tells them
  // apart: 42 key bytes take 56 base64 characters, so a file that contains the key line is longer
  // than kKeyLine.
  if (decoded->size() == kKeyLine) {
    key_line = *decoded;  // the key line alone was configured
  } else {
    for (const auto line : lines(*decoded)) {
      if (line.empty() || line.starts_with("untrusted comment:")) continue;
      auto raw = base64_decode(line);
      if (!raw) return Error{"the update public key is not a minisign public key"};
      key_line = *raw;
      // Only the first line that is neither empty nor an untrusted comment is taken as the key.
      break;
    }
  }
  // This also catches a key file with no key line, where key_line is still empty. The size check
  // guarantees that the copies below stay in range.
  if (key_line.size() != kKeyLine || key_line.compare(0, 2, "Ed") != 0)
    return Error{"the update public key is not a minisign Ed25519 public key"};
  PublicKey pk;
  std::memcpy(pk.id.data(), key_line.data() + 2, 8);
  std::memcpy(pk.key.data(), key_line.data() + 10, pk.key.size());
  return pk;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  return signing::base64_decode(text);
}

Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                                    std::string_view public_key) {
  if (!signing::ready()) return Error{"the signature library cannot start"};
  auto pk = read_public_key(public_key);
  if (!pk) return Error{pk.error()};
  auto file = base64_decode(signature);
  if (!file) return Error{"the update signature is not valid base64"};

  // untrusted comment, signature line, trusted comment, global signature
  std::vector<std::string_view> content;
  // With empty lines removed, the four parts sit at fixed indexes. The views refer to the decoded
  // file, which stays alive through the function.
  for (const auto line : lines(*file))
    if (!line.empty()) content.push_back(line);
  if (content.size() < 4 || !content[0].starts_with("untrusted comment:") ||
      !content[2].starts_with("trusted comment: "))
    return Error{"the update signature is not a minisign signature"};
  auto sig_line = base64_decode(content[1]);
  auto global = base64_decode(content[3]);
  // The exact sizes are what allow the fixed offsets and fixed-size spans below.
  if (!sig_line || !global || sig_line->size() != kSigLine ||
      global->size() != signing::kSignatureBytes)
    return Error{"the update signature is not a minisign signature"};

  const std::string algorithm = sig_line->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED")
    return Error{"the update signature uses an unknown algorithm"};
  // The key id only tells a wrong key apart from a damaged download, for a clearer error; the
  // proof is the signature check that follows.
  if (std::memcmp(sig_line->data() + 2, pk->id.data(), 8) != 0)
    return Error{"the update was signed with another key"};
  const auto* sig_bytes = reinterpret_cast<const std::uint8_t*>(sig_line->data() + 10);
  const std::span<const std::uint8_t, signing::kSignatureBytes> sig(sig_bytes,
                                                                    signing::kSignatureBytes);

  bool verified;
  // "ED" signs the BLAKE2b-512 hash of the data and "Ed" the data itself, so the case of the
  // second letter decides what is verified.
  if (algorithm == "ED") {
    const auto hash = signing::blake2b_512(data);
    verified = signing::ed25519_verify(sig, hash, pk->key);
  } else {
    verified = signing::ed25519_verify(sig, data, pk->key);
  }
  if (!verified) return Error{"the update signature does not match the download"};

  // The trusted comment is signed together with the signature itself.
  const std::string_view trusted = content[2].substr(std::strlen("trusted comment: "));
  // Rebuilds the message the global signature covers: the raw signature bytes without algorithm
  // and key id, then the comment without its prefix. Including the signature ties the comment to
  // this download, so a comment from another release does not verify here.
  std::vector<std::uint8_t> signed_comment(sig.begin(), sig.end());
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  const auto* global_bytes = reinterpret_cast<const std::uint8_t*>(global->data());
  if (!signing::ed25519_verify(std::span<const std::uint8_t, signing::kSignatureBytes>(
                                   global_bytes, signing::kSignatureBytes),
                               signed_comment, pk->key))
    return Error{"the update signature's trusted comment does not verify"};
  return std::string(trusted);
}

}  // namespace pennix::update
