// Network helpers: loopback probes only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "vesk_utils/core/NetworkHelpers.h"

namespace {

using vesk::NetworkHelpers;

// A listening TCP socket on 127.0.0.1 and a free port.
class Listener {
public:
    // Nothing calls accept: the kernel completes connections into the listen backlog by itself,
    // which is enough for a probe that just connects.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { Close(); }
    // Resetting the descriptor makes a second call harmless. The test closes early and the
    // destructor calls this again, when the same number could already belong to another open file.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(NetworkTest, PortTcpIsOpenOnLoopback) {
    const NetworkHelpers n;
    Listener l;
    // A port of 0 means that the socket was never bound, and the checks below would then say
    // nothing about the probe.
    ASSERT_NE(l.Port(), 0);
    EXPECT_TRUE(n.PortTCP_IsOpen(l.Port(), "127.0.0.1"));
    EXPECT_FALSE(n.PortTCP_IsOpen(l.Port(), "localhost"));  // names are not resolved
    EXPECT_FALSE(n.PortTCP_IsOpen(l.Port(), ""));
    EXPECT_FALSE(n.PortTCP_IsOpen(l.Port(), "127.0.0.1.5"));
    const std::uint16_t port = l.Port();
    l.Close();
    EXPECT_FALSE(n.PortTCP_IsOpen(port, "127.0.0.1"));  // refused
}

TEST(NetworkTest, HostToIp) {
    const NetworkHelpers n;
    // A label longer than 63 characters is refused by the resolver before any query is sent.
    const std::u16string unresolvable = std::u16string(70, u'q') + u".invalid";
    // A numeric address comes back as it is, and a name that cannot be resolved is returned
    // unchanged rather than as an empty text or an error.
    struct Case { std::u16string in, out; };
    const std::vector<Case> cases = {
        {u"10.0.0.7", u"10.0.0.7"},
        {u"127.0.0.1", u"127.0.0.1"},
        {u"localhost", u"127.0.0.1"},
        {u"", u""},
        {unresolvable, unresolvable},
    };
    for (const auto& k : cases) EXPECT_EQ(n.HostToIP(k.in), k.out);
}

bool IsDottedWithSlash(const std::u16string& s) {
    if (s.empty() || s.back() != u'/') return false;
    std::string a(s.begin(), s.end() - 1);
    in_addr x{};
    return ::inet_pton(AF_INET, a.c_str(), &x) == 1;
}

TEST(NetworkTest, ComputerNameAndAddresses) {
    const NetworkHelpers n;
    // The zeroed buffer and the size less one keep the name terminated even if gethostname has to
    // cut it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string name = host;
    EXPECT_EQ(n.BilgisayarAdi(), std::u16string(name.begin(), name.end()));

    const auto all = n.BilgisayarIPs();
    // Holds on a machine without a network too, because loopback addresses are listed when there
    // are no others.
    ASSERT_FALSE(all.empty());
    for (const auto& a : all) EXPECT_TRUE(IsDottedWithSlash(a)) << std::string(a.begin(), a.end());
    const std::string first = n.BilgisayarIP();
    // The single-address calls return the first list entry without its slash; one gives a narrow
    // string and the other UTF-16.
    EXPECT_EQ(std::u16string(first.begin(), first.end()) + u"/", all.front());
    EXPECT_EQ(n.LocalIP(), std::u16string(first.begin(), first.end()));
    // Loopback addresses only when there is no other.
    const bool anyOuter = std::any_of(all.begin(), all.end(), [](const auto& a) { return a.rfind(u"127.", 0) != 0; });
    if (anyOuter) {
        for (const auto& a : all) EXPECT_NE(a.rfind(u"127.", 0), 0u);
    }
    // Having just loopback addresses counts as no network.
    EXPECT_EQ(n.checknetwork(), anyOuter);
}

TEST(NetworkTest, MacAddressOfThisMachineOnly) {
    const NetworkHelpers n;
    // The hardware addresses of the non-loopback interfaces as the system lists them.
    std::set<std::u16string> known;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/net")) {
        if (e.path().filename() == "lo") continue;
        std::ifstream in(e.path() / "address");
        std::string text;
        std::getline(in, text);
        std::u16string hex;
        for (char c : text)
            if (c != ':') hex.push_back(static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c))));
        // "02:42:ac:11:00:02" becomes "0242AC110002", 12 digits. Interfaces whose address is empty
        // or of another length are left out.
        if (hex.size() == 12) known.insert(hex);
    }
    const std::u16string mac = n.GetMACAddress(u"*");
    if (known.empty()) {
        EXPECT_EQ(mac, u"");
    } else {
        // With several interfaces the choice among them is not fixed, so the test asks for
        // membership and not for one particular address.
        EXPECT_EQ(known.count(mac), 1u) << std::string(mac.begin(), mac.end());
    }
    // This computer's own name gives the same answer as "*", while a different name gives an empty
    // text instead of a remote lookup.
    EXPECT_EQ(n.GetMACAddress(n.BilgisayarAdi()), mac);
    EXPECT_EQ(n.GetMACAddress(u"BASKA-PC"), u"");
    EXPECT_FALSE(n.IsTCPPortAllowed(3314, u"127.0.0.1"));
}

}  // namespace
