/*
 * Answers questions about the local network and probes TCP ports. The interface queries each take
 * a fresh list from getifaddrs and filter it by address family and flags, so the same interface
 * can appear once for each address it has. Failures are not thrown: they come back as an empty
 * text, an empty list, nullopt or false.
 */
#include "platform/Network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform::network {
namespace {

// Lets unique_ptr release the whole linked list on each return path; the nodes must not be freed
// one by one.
struct IfAddrsFree {
    void operator()(ifaddrs* a) const { ::freeifaddrs(a); }
};

std::unique_ptr<ifaddrs, IfAddrsFree> Interfaces() {
    ifaddrs* list = nullptr;
    // A null list is a valid result: the callers' loops then simply run zero times.
    if (::getifaddrs(&list) != 0) return nullptr;
    return std::unique_ptr<ifaddrs, IfAddrsFree>(list);
}

std::string Dotted(const in_addr& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

}  // namespace

std::string HostName() {
    char buf[256] = {};
    // One byte is held back because gethostname need not terminate a name it cuts off; the zeroed
    // buffer then ends it.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::vector<std::string> LocalIPv4Addresses() {
    std::vector<std::string> outer;
    std::vector<std::string> loopback;
    const auto list = Interfaces();
    for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
        // ifa_addr is null for an interface without an address, so it must be tested before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        (a->ifa_flags & IFF_LOOPBACK ? loopback : outer).push_back(Dotted(in->sin_addr));
    }
    return outer.empty() ? loopback : outer;
}

bool IsDottedIPv4(const std::string& text) {
    // inet_pton accepts exactly four decimal parts of 0-255 (no octal, no short forms).
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

std::optional<std::string> ResolveIPv4(const std::string& host) {
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    std::optional<std::string> out;
    for (const addrinfo* r = res; r; r = r->ai_next) {
        if (r->ai_family == AF_INET && r->ai_addr) {
            out = Dotted(reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr);
            break;
        }
    }
    ::freeaddrinfo(res);
    return out;
}

std::string FirstHardwareAddress() {
    const auto list = Interfaces();
    for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
        // On Linux the AF_PACKET entries carry the link-level address, in a sockaddr_ll.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // The format below needs exactly six bytes; interfaces with shorter or longer addresses
        // are passed over.
        if (ll->sll_halen != 6) continue;
        // Twelve digits and the terminating zero.
        char buf[13] = {};
        std::snprintf(buf, sizeof buf, "%.2X%.2X%.2X%.2X%.2X%.2X", ll->sll_addr[0], ll->sll_addr[1], ll->sll_addr[2],
                      ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        return buf;
    }
    return {};
}

bool TcpConnects(const std::string& dottedAddress, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &a.sin_addr) != 1) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } while (rc != 0 && errno == EINTR);
    const bool ok = rc == 0;
    if (ok) ::shutdown(fd, SHUT_WR);
    ::close(fd);
    return ok;
}

bool HasActiveConnection() {
    const auto list = Interfaces();
    for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = a->ifa_flags;
        // IFF_UP says the interface is enabled, IFF_RUNNING that it is operational; an enabled
        // port without a cable usually lacks the second.
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) return true;
    }
    return false;
}

}  // namespace platform::network
