// Which network addresses a webhook may be delivered to. The address a user types is resolved
// by the delivery itself; this check runs on every address it is about to connect to, so a
// name that resolves (or later re-resolves) to an inside address is refused all the same.
//
// Only globally reachable unicast addresses are public: every range of the IANA IPv4 and IPv6
// special-purpose address registries that is not globally reachable falls in one of the other
// classes, and so does every IPv6 address outside 2000::/3 (the only global unicast space).
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

namespace pennix::webhooks {

enum class AddressClass {
  Public,
  Loopback,       // 127/8, ::1
  Private,        // 10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7, fec0::/10,
                  // 64:ff9b:1::/48 (local-use NAT64)
  LinkLocal,      // 169.254/16, fe80::/10
  Metadata,       // cloud instance metadata: 169.254.169.254, 169.254.170.2, 169.254.170.23,
                  // 100.100.100.200, fd00:ec2::254, fd00:ec2::23
  Unspecified,    // 0/8, ::
  Multicast,      // 224/4, ff00::/8
  Reserved,       // 240/4, the broadcast address, IPv6 outside 2000::/3 not named elsewhere
  Documentation,  // 192.0.2/24, 198.51.100/24, 203.0.113/24, 2001:db8::/32, 3fff::/20
  Benchmarking,   // 198.18/15, 2001:2::/48
  SpecialPurpose, // protocol assignments and transition ranges that are no destination:
                  // 192.0.0/24, 192.88.99/24, 100::/64, 2001::/23 (Teredo, ORCHID, ...),
                  // 5f00::/16 (segment routing)
};

// IPv4-mapped (::ffff:0:0/96), IPv4-compatible (::/96), NAT64 (64:ff9b::/96) and 6to4
// (2002::/16) IPv6 addresses are classified by the IPv4 address they carry (an IPv4-compatible
// address carrying a public IPv4 address is Reserved: it is not routed).
AddressClass classify(const sockaddr* address);
// The same for a numeric address text ("10.0.0.1", "::1"); nullopt when it is not one.
std::optional<AddressClass> classify_text(const std::string& numeric);

// Loopback, private and link-local addresses are allowed only with `allow_private` (a setting
// for tests and private installations); every other class but Public never.
bool delivery_allowed(AddressClass c, bool allow_private);

const char* describe(AddressClass c);

}  // namespace pennix::webhooks
