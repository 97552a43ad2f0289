/*
 * Thin layer over platform::network that converts between the callers' UTF-16 text and the
 * platform's 8-bit text. It holds no state, so each call asks the system afresh. Lookups report
 * failure through their result, as an empty string or the unchanged input.
 */
#include "vesk_utils/core/NetworkHelpers.h"

#include "platform/Network.h"
#include "platform/Text.h"

namespace vesk {
namespace {

std::u16string U16(std::string_view s) { return platform::Utf8ToUtf16(s); }

}  // namespace

std::u16string NetworkHelpers::BilgisayarAdi() const { return U16(platform::TrimBlanks(platform::network::HostName())); }

std::string NetworkHelpers::BilgisayarIP() const {
    const auto all = platform::network::LocalIPv4Addresses();
    return all.empty() ? std::string() : all.front();
}

std::u16string NetworkHelpers::LocalIP() const { return U16(BilgisayarIP()); }

std::vector<std::u16string> NetworkHelpers::BilgisayarIPs() const {
    std::vector<std::u16string> out;
    for (const auto& a : platform::network::LocalIPv4Addresses()) out.push_back(U16(a + "/"));
    return out;
}

std::u16string NetworkHelpers::HostToIP(const std::u16string& Host) const {
    const std::string host = platform::Utf16ToUtf8(Host);
    // Returning early spares the resolver for input that needs no lookup.
    if (host.empty() || platform::network::IsDottedIPv4(host)) return Host;
    const auto ip = platform::network::ResolveIPv4(host);
    // A failed lookup hands back the input, so a caller must test the result for a dotted address
    // to know whether it worked.
    if (!ip || platform::TrimBlanks(*ip).empty()) return Host;
    return U16(*ip);
}

std::u16string NetworkHelpers::GetMACAddress(const std::u16string& PCName) const {
    const std::string name = platform::Utf16ToUtf8(PCName);
    // The name is compared without regard to ASCII case or outer blanks, but "*" must stand alone
    // without blanks.
    if (name != "*" &&
        !platform::SameTextAscii(platform::TrimBlanks(name), platform::TrimBlanks(platform::network::HostName())))
        return {};
    return U16(platform::network::FirstHardwareAddress());
}

bool NetworkHelpers::IsTCPPortAllowed(std::int32_t /*p_nPort*/, const std::u16string& /*p_sAddress*/) const {
    return false;
}

bool NetworkHelpers::PortTCP_IsOpen(std::uint16_t dwPort, const std::string& ipAddressStr) const {
    return platform::network::TcpConnects(ipAddressStr, dwPort);
}

bool NetworkHelpers::checknetwork() const { return platform::network::HasActiveConnection(); }

}  // namespace vesk
