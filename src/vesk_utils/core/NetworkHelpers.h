// Network helpers of the utility object (IPv4 only). All are synchronous and keep no state. Probes
// go only to the address the caller gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class NetworkHelpers {
public:
    // The computer (host) name trimmed of blanks, or "".
    std::u16string BilgisayarAdi() const;
    // The first IPv4 address of this machine's interfaces that are up (non-loopback ones first; the
    // loopback address when there is no other), as 8-bit text; "" when there is none. The host name
    // is not resolved: on Debian it resolves to 127.0.1.1.
    std::string BilgisayarIP() const;
    // The same as 16-bit text.
    std::u16string LocalIP() const;
    // Every such address followed by "/" ("192.168.1.5/"), in interface order.
    std::vector<std::u16string> BilgisayarIPs() const;
    // `Host` when it is empty or already a dotted IPv4 address; else its first IPv4 address from the
    // system's resolver; `Host` unchanged when it does not resolve.
    //   HostToIP(u"10.0.0.7") == u"10.0.0.7";  HostToIP(u"localhost") == u"127.0.0.1"
    std::u16string HostToIP(const std::u16string& Host) const;
    // For "*" or this computer's name: the hardware address of the first non-loopback interface as 12
    // upper-case hexadecimal digits. There is no NetBIOS to ask about other computers: "" for them
    // (and when this machine has no such interface).
    std::u16string GetMACAddress(const std::u16string& PCName) const;
    // There is no firewall manager object to ask: always false.
    bool IsTCPPortAllowed(std::int32_t p_nPort, const std::u16string& p_sAddress) const;
    // True exactly when a TCP connect to `ipAddressStr` (dotted IPv4, not resolved; anything else
    // gives false) and `dwPort` succeeds, with the system's own connect time-out.
    bool PortTCP_IsOpen(std::uint16_t dwPort, const std::string& ipAddressStr) const;
    // True when an interface other than loopback is up, running and has an IPv4 address; no host
    // is contacted.
    bool checknetwork() const;
};

}  // namespace vesk
