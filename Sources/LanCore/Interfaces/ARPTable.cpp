#include "LanCore/Interfaces/ARPTable.hpp"

#include "Platform/Host/TextFile.hpp"
#include "Platform/Net/NetlinkSocket.hpp"
#include "Platform/Net/ProcNetArp.hpp"
#include "Platform/Net/Rtnetlink.hpp"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace kestrava {

namespace {
bool keep(IPv4Address ip, const MACAddress& mac) {
    return !mac.isZero() && !mac.isBroadcast() && !ip.isMulticast() && ip != IPv4Address::broadcast;
}
}  // namespace

std::vector<ARPEntry> ARPTable::fromNeighbours(const std::vector<NeighbourRecord>& records,
                                               std::optional<std::uint32_t> interfaceIndex) {
    std::vector<ARPEntry> out;
    for (const auto& r : records) {
        if (interfaceIndex && r.index != *interfaceIndex) continue;
        if (!r.mac || (r.state & (NUD_INCOMPLETE | NUD_FAILED))) continue;
        const IPv4Address ip(r.ipv4);
        const MACAddress mac(*r.mac);
        if (!keep(ip, mac)) continue;
        out.push_back({ip, mac, r.index, (r.state & NUD_PERMANENT) != 0});
    }
    return out;
}

std::vector<ARPEntry> ARPTable::fromProcArp(const std::string& text, std::optional<std::uint32_t> interfaceIndex,
                                            const std::function<std::uint32_t(const std::string&)>& indexOfName) {
    constexpr std::uint32_t complete = 0x2, permanent = 0x4;  // ATF_COM, ATF_PERM
    std::vector<ARPEntry> out;
    for (const auto& e : ProcNetArp::parse(text)) {
        if (!e.mac || !(e.flags & complete)) continue;
        const std::uint32_t index = indexOfName ? indexOfName(e.device) : 0;
        if (interfaceIndex && index != *interfaceIndex) continue;
        const IPv4Address ip(e.ipv4);
        const MACAddress mac(*e.mac);
        if (!keep(ip, mac)) continue;
        out.push_back({ip, mac, index, (e.flags & permanent) != 0});
    }
    return out;
}

std::vector<ARPEntry> ARPTable::read(std::optional<std::uint32_t> interfaceIndex) {
    if (auto dump = NetlinkSocket::request(RTM_GETNEIGH, AF_INET, sizeof(ndmsg)))
        return fromNeighbours(Rtnetlink::parseNeighbours(*dump), interfaceIndex);
    const auto text = TextFile::read("/proc/net/arp");
    if (!text) return {};
    return fromProcArp(*text, interfaceIndex, [](const std::string& name) {
        return static_cast<std::uint32_t>(::if_nametoindex(name.c_str()));
    });
}

}  // namespace kestrava
