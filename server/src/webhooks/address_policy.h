// Which network addresses a webhook may be delivered to. The address a user types is resolved
// by the delivery itself; this check runs on every address it is about to connect to, so a
// name that resolves (or later re-resolves) to an inside address is refused all the same.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

namespace pennix::webhooks {

enum class AddressClass {
  Public,
  Loopback,     // 127/8, ::1
  Private,      // 10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7, fec0::/10
  LinkLocal,    // 169.254/16, fe80::/10
  Metadata,     // cloud instance metadata: 169.254.169.254, fd00:ec2::254
  Unspecified,  // 0/8, ::
  Multicast,    // 224/4, ff00::/8
  Reserved,     // 240/4 and the broadcast address
};

// IPv4-mapped, IPv4-compatible, NAT64 (64:ff9b::/96) and 6to4 (2002::/16) IPv6 addresses are
// classified by the IPv4 address they carry.
AddressClass classify(const sockaddr* address);
// The same for a numeric address text ("10.0.0.1", "::1"); nullopt when it is not one.
std::optional<AddressClass> classify_text(const std::string& numeric);

// Loopback, private and link-local addresses are allowed only with `allow_private` (a setting
// for tests and private installations); metadata, unspecified, multicast and reserved never.
bool delivery_allowed(AddressClass c, bool allow_private);

const char* describe(AddressClass c);

}  // namespace pennix::webhooks
