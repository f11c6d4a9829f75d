// Which address a request comes from: the peer, or, when the peer is a proxy the operator
// trusts (`--trusted-proxy CIDR`), the address that proxy says it forwarded for. Per-client
// limits (sign-in e-mails, support messages, connections) count by this address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::http {

class TrustedProxies {
 public:
  // Adds "ADDRESS/BITS" or a single address (IPv4 or IPv6); false when it is not one.
  bool add(std::string_view cidr);
  bool empty() const { return ranges_.empty(); }
  bool contains(std::string_view address) const;
  // The client of a request received from `peer` with these X-Forwarded-For values (in header
  // order): the peer itself unless it is trusted, else the nearest forwarded address that is
  // not a trusted proxy (the ones further left were written by the client and prove nothing).
  std::string client_address(const std::string& peer,
                             const std::vector<std::string>& forwarded_for) const;

 private:
  struct Range {
    std::array<std::uint8_t, 16> bytes{};  // IPv4 as ::ffff:a.b.c.d
    int bits = 0;
  };
  std::vector<Range> ranges_;
};

// The 16-byte form of a numeric address (IPv4 mapped into IPv6); nullopt for anything else.
std::optional<std::array<std::uint8_t, 16>> address_bytes(std::string_view address);

}  // namespace pennix::http
