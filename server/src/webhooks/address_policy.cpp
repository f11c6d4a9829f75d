#include "webhooks/address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

namespace pennix::webhooks {

namespace {

bool in_v4(uint32_t a, uint32_t net, int bits) {
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (a & mask) == (net & mask);
}

constexpr uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

bool is_metadata_v4(uint32_t a) {
  return a == v4(169, 254, 169, 254) ||  // AWS, GCP, Azure, Oracle, OpenStack, ...
         a == v4(169, 254, 170, 2) ||    // AWS ECS task credentials
         a == v4(169, 254, 170, 23) ||   // AWS EKS pod identity
         a == v4(100, 100, 100, 200);    // Alibaba Cloud
}

AddressClass classify_v4(uint32_t a) {
  if (is_metadata_v4(a)) return AddressClass::Metadata;
  if (in_v4(a, v4(0, 0, 0, 0), 8)) return AddressClass::Unspecified;
  if (in_v4(a, v4(127, 0, 0, 0), 8)) return AddressClass::Loopback;
  if (in_v4(a, v4(10, 0, 0, 0), 8) || in_v4(a, v4(172, 16, 0, 0), 12) ||
      in_v4(a, v4(192, 168, 0, 0), 16) || in_v4(a, v4(100, 64, 0, 0), 10))
    return AddressClass::Private;
  if (in_v4(a, v4(169, 254, 0, 0), 16)) return AddressClass::LinkLocal;
  if (in_v4(a, v4(192, 0, 2, 0), 24) || in_v4(a, v4(198, 51, 100, 0), 24) ||
      in_v4(a, v4(203, 0, 113, 0), 24))
    return AddressClass::Documentation;
  if (in_v4(a, v4(198, 18, 0, 0), 15)) return AddressClass::Benchmarking;
  // IETF protocol assignments (DS-Lite, NAT64 discovery, PCP and TURN anycast, ...) and the
  // deprecated 6to4 relay anycast.
  if (in_v4(a, v4(192, 0, 0, 0), 24) || in_v4(a, v4(192, 88, 99, 0), 24))
    return AddressClass::SpecialPurpose;
  if (in_v4(a, v4(224, 0, 0, 0), 4)) return AddressClass::Multicast;
  if (in_v4(a, v4(240, 0, 0, 0), 4)) return AddressClass::Reserved;  // with 255.255.255.255
  return AddressClass::Public;
}

uint32_t v4_at(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The IPv4 address a local-use NAT64 address (64:ff9b:1::/48) would reach is where its prefix
// length puts it (RFC 6052 2.2; bits 64-71 are skipped): the translator's prefix is not known
// here, so every placement a /48 to /96 prefix allows is looked at.
bool local_nat64_reaches_metadata(const uint8_t* b) {
  const uint8_t at48[4] = {b[6], b[7], b[9], b[10]};
  const uint8_t at56[4] = {b[7], b[9], b[10], b[11]};
  return is_metadata_v4(v4_at(at48)) || is_metadata_v4(v4_at(at56)) ||
         is_metadata_v4(v4_at(b + 9)) || is_metadata_v4(v4_at(b + 12));
}

AddressClass classify_v6(const uint8_t* b) {
  static const uint8_t zero[16] = {};
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  static const uint8_t nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  static const uint8_t local_nat64[6] = {0, 0x64, 0xff, 0x9b, 0, 0x01};
  static const uint8_t aws_metadata[14] = {0xfd, 0, 0x0e, 0xc2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(b, zero, 16) == 0) return AddressClass::Unspecified;
  if (std::memcmp(b, zero, 15) == 0 && b[15] == 1) return AddressClass::Loopback;
  // fd00:ec2::254 (instance metadata) and fd00:ec2::23 (EKS pod identity).
  if (std::memcmp(b, aws_metadata, 14) == 0 &&
      ((b[14] == 0x02 && b[15] == 0x54) || (b[14] == 0 && b[15] == 0x23)))
    return AddressClass::Metadata;
  if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, nat64, 12) == 0)
    return classify_v4(v4_at(b + 12));
  if (std::memcmp(b, zero, 12) == 0) {
    // IPv4-compatible (deprecated, never routed): refused whatever it carries, under the
    // IPv4 address's own class when that is not public.
    const AddressClass c = classify_v4(v4_at(b + 12));
    return c == AddressClass::Public ? AddressClass::Reserved : c;
  }
  if (std::memcmp(b, local_nat64, 6) == 0)
    return local_nat64_reaches_metadata(b) ? AddressClass::Metadata : AddressClass::Private;
  if (b[0] == 0x20 && b[1] == 0x02) return classify_v4(v4_at(b + 2));  // 6to4
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8)
    return AddressClass::Documentation;  // 2001:db8::/32
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0x02 && b[4] == 0 && b[5] == 0)
    return AddressClass::Benchmarking;  // 2001:2::/48
  if (b[0] == 0x20 && b[1] == 0x01 && (b[2] & 0xfe) == 0)
    return AddressClass::SpecialPurpose;  // 2001::/23: Teredo, ORCHID, AMT, AS112, ...
  if (b[0] == 0x3f && b[1] == 0xff && (b[2] & 0xf0) == 0)
    return AddressClass::Documentation;  // 3fff::/20
  if (b[0] == 0x01 && std::memcmp(b + 1, zero, 7) == 0)
    return AddressClass::SpecialPurpose;  // 100::/64, discard-only
  if (b[0] == 0x5f && b[1] == 0x00) return AddressClass::SpecialPurpose;  // SRv6 SIDs
  if ((b[0] & 0xfe) == 0xfc) return AddressClass::Private;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return AddressClass::LinkLocal;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return AddressClass::Private;
  if (b[0] == 0xff) return AddressClass::Multicast;
  // Global unicast is 2000::/3; the rest of the space is reserved by the IETF.
  if ((b[0] & 0xe0) != 0x20) return AddressClass::Reserved;
  return AddressClass::Public;
}

}  // namespace

AddressClass classify(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return classify_v4(ntohl(in->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return classify_v6(in6->sin6_addr.s6_addr);
  }
  // Unix sockets and anything else are never a webhook destination.
  return AddressClass::Reserved;
}

std::optional<AddressClass> classify_text(const std::string& numeric) {
  in_addr a4{};
  if (inet_pton(AF_INET, numeric.c_str(), &a4) == 1) return classify_v4(ntohl(a4.s_addr));
  in6_addr a6{};
  if (inet_pton(AF_INET6, numeric.c_str(), &a6) == 1) return classify_v6(a6.s6_addr);
  return std::nullopt;
}

bool delivery_allowed(AddressClass c, bool allow_private) {
  switch (c) {
    case AddressClass::Public:
      return true;
    case AddressClass::Loopback:
    case AddressClass::Private:
    case AddressClass::LinkLocal:
      return allow_private;
    case AddressClass::Metadata:
    case AddressClass::Unspecified:
    case AddressClass::Multicast:
    case AddressClass::Reserved:
    case AddressClass::Documentation:
    case AddressClass::Benchmarking:
    case AddressClass::SpecialPurpose:
      return false;
  }
  return false;
}

const char* describe(AddressClass c) {
  switch (c) {
    case AddressClass::Public:
      return "public";
    case AddressClass::Loopback:
      return "loopback";
    case AddressClass::Private:
      return "private";
    case AddressClass::LinkLocal:
      return "link-local";
    case AddressClass::Metadata:
      return "metadata";
    case AddressClass::Unspecified:
      return "unspecified";
    case AddressClass::Multicast:
      return "multicast";
    case AddressClass::Reserved:
      return "reserved";
    case AddressClass::Documentation:
      return "documentation";
    case AddressClass::Benchmarking:
      return "benchmarking";
    case AddressClass::SpecialPurpose:
      return "special-purpose";
  }
  return "unknown";
}

}  // namespace pennix::webhooks
