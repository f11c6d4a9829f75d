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

AddressClass classify_v4(uint32_t a) {
  if (a == v4(169, 254, 169, 254)) return AddressClass::Metadata;
  if (in_v4(a, v4(0, 0, 0, 0), 8)) return AddressClass::Unspecified;
  if (in_v4(a, v4(127, 0, 0, 0), 8)) return AddressClass::Loopback;
  if (in_v4(a, v4(10, 0, 0, 0), 8) || in_v4(a, v4(172, 16, 0, 0), 12) ||
      in_v4(a, v4(192, 168, 0, 0), 16) || in_v4(a, v4(100, 64, 0, 0), 10))
    return AddressClass::Private;
  if (in_v4(a, v4(169, 254, 0, 0), 16)) return AddressClass::LinkLocal;
  if (in_v4(a, v4(224, 0, 0, 0), 4)) return AddressClass::Multicast;
  if (in_v4(a, v4(240, 0, 0, 0), 4)) return AddressClass::Reserved;
  return AddressClass::Public;
}

uint32_t v4_at(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

AddressClass classify_v6(const uint8_t* b) {
  static const uint8_t zero[16] = {};
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  static const uint8_t nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  static const uint8_t aws_metadata[16] = {0xfd, 0, 0x0e, 0xc2, 0, 0, 0,    0,
                                           0,    0, 0,    0,    0, 0, 0x02, 0x54};
  if (std::memcmp(b, zero, 16) == 0) return AddressClass::Unspecified;
  if (std::memcmp(b, zero, 15) == 0 && b[15] == 1) return AddressClass::Loopback;
  if (std::memcmp(b, aws_metadata, 16) == 0) return AddressClass::Metadata;
  if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, zero, 12) == 0 ||
      std::memcmp(b, nat64, 12) == 0)
    return classify_v4(v4_at(b + 12));
  if (b[0] == 0x20 && b[1] == 0x02) return classify_v4(v4_at(b + 2));
  if ((b[0] & 0xfe) == 0xfc) return AddressClass::Private;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return AddressClass::LinkLocal;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return AddressClass::Private;
  if (b[0] == 0xff) return AddressClass::Multicast;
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
  }
  return "unknown";
}

}  // namespace pennix::webhooks
