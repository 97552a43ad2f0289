// Network facts of this machine and TCP probes (POSIX sockets, IPv4 only). Probes go only to the
// address the caller gives; nothing here contacts a host of its own choosing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::network {

// The host name, or "" when the system does not give one.
std::string HostName();

// IPv4 addresses of the machine's interfaces that are up, in dotted form: those of the non-loopback
// interfaces in interface order; when there are none, the loopback addresses.
std::vector<std::string> LocalIPv4Addresses();

// True when `text` is a dotted IPv4 address "a.b.c.d" (each number 0-255).
bool IsDottedIPv4(const std::string& text);

// The first IPv4 address `host` resolves to (through the system's resolver), in dotted form.
std::optional<std::string> ResolveIPv4(const std::string& host);

// The hardware address of the first non-loopback interface, as 12 upper-case hexadecimal digits,
// or "" when there is none.
std::string FirstHardwareAddress();

// Connects a TCP socket to `dottedAddress`:`port` (not resolved) with the system's own connect
// time-out, then shuts its sending side down and closes it. True exactly when the connect succeeded.
bool TcpConnects(const std::string& dottedAddress, std::uint16_t port);

// True when an interface other than loopback is up, running and has an IPv4 address. No host is
// contacted.
bool HasActiveConnection();

}  // namespace platform::network
