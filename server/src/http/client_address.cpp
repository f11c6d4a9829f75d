/*
 * Brings numeric IPv4 and IPv6 addresses into one 16-byte form and uses it to find the client
 * behind known proxies. add() stores ranges, contains() compares an address with them bit by bit,
 * and client_address() walks the forwarded hops from the last one back. Nothing here locks, so
 * ranges must not be added while another thread looks addresses up.
 */
#include "http/client_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace pennix::http {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> address_bytes(std::string_view address) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(trim(address));
  // "[::1]" as written in headers.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  std::array<std::uint8_t, 16> out{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

bool TrustedProxies::add(std::string_view cidr) {
  cidr = trim(cidr);
  const auto slash = cidr.find('/');
  const auto bytes = address_bytes(cidr.substr(0, slash));
  if (!bytes) return false;
  const bool v4 = cidr.substr(0, slash).find(':') == std::string_view::npos;
  int bits = v4 ? 32 : 128;
  if (slash != std::string_view::npos) {
    const auto b = cidr.substr(slash + 1);
    auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
    if (ec != std::errc() || end != b.data() + b.size() || bits < 0 || bits > (v4 ? 32 : 128))
      return false;
  }
  ranges_.push_back({*bytes, v4 ? bits + 96 : bits});
  return true;
}

bool TrustedProxies::contains(std::string_view address) const {
  const auto bytes = address_bytes(address);
  if (!bytes) return false;
  for (const auto& r : ranges_) {
    int left = r.bits;
    bool match = true;
    // A stored length of 108 compares 13 whole bytes, then the upper 4 bits of the next with mask
    // 0xf0. A length of 0 compares nothing and matches every address.
    for (std::size_t i = 0; i < 16 && left > 0 && match; ++i, left -= 8) {
      const std::uint8_t mask = left >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - left));
      match = ((*bytes)[i] & mask) == (r.bytes[i] & mask);
    }
    if (match) return true;
  }
  return false;
}

std::string TrustedProxies::client_address(const std::string& peer,
                                           const std::vector<std::string>& forwarded_for) const {
  if (ranges_.empty() || !contains(peer)) return peer;
  std::vector<std::string_view> hops;
  for (const auto& value : forwarded_for) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      hops.push_back(trim(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    if (!address_bytes(*it)) return peer;  // a hop we cannot read: trust nothing beyond it
    if (!contains(*it)) {
      std::string hop(*it);
      // address_bytes() has accepted this hop, so an opening bracket has its closing one.
      if (hop.size() > 2 && hop.front() == '[') hop = hop.substr(1, hop.size() - 2);
      return hop;
    }
  }
  return peer;
}

}  // namespace pennix::http
