#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "LanCore/Address/MACAddress.hpp"
#include "LanCore/Interfaces/InterfaceCounters.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

struct LinkRecord;
struct AddressRecord;
struct RouteRecord;
struct SysNetDevice;

// Which network interfaces the machine has right now and in what state. Every
// snapshot reads the system afresh (routing netlink, /sys/class/net, the
// resolver's files), merges the sources into one record per interface and
// sorts them so that the interface a test should use by default comes first.
struct InterfaceInventory {
    InterfaceInventory() = delete;

    // Blocking (several system reads per interface); never throws. Run it off
    // the main thread.
    static std::vector<NetInterface> snapshot();

    // ---- The sources the merge works on ----

    struct LinkInfo {
        std::string name;
        std::uint32_t index = 0;
        std::uint32_t flags = 0;  // IFF_*
        std::uint32_t mtu = 0;
        std::uint64_t baudrate = 0;  // bits per second, 0 when unknown
        std::optional<MACAddress> mac;
        InterfaceCounters counters;
    };
    struct AddressInfo {
        std::vector<IPv4Subnet> ipv4;
        std::vector<std::string> ipv6;
    };
    // The system's own description of an interface: a display name, a type
    // text (the constants below; empty when it has none) and the hardware address.
    struct SCName {
        std::string displayName;
        std::string type;
        std::optional<MACAddress> hardwareAddress;
    };
    struct ServiceState {
        struct Entry {
            std::optional<IPv4Address> router;
            std::vector<std::string> dns;  // each a valid IPv4 text
        };
        std::optional<std::string> primaryInterface;
        std::vector<std::string> globalDNS;
        std::map<std::string, Entry> byInterface;
    };
    struct MediaInfo {
        std::optional<bool> active;  // absent when the medium has no valid status
        std::optional<NetInterface::Duplex> duplex;
    };

    static constexpr std::string_view typeIEEE80211 = "IEEE80211";
    static constexpr std::string_view typeEthernet = "Ethernet";
    static constexpr std::string_view typeBridge = "Bridge";
    static constexpr std::string_view typeWWAN = "WWAN";
    static constexpr std::string_view typePPP = "PPP";
    static constexpr std::string_view typeIPSec = "IPSec";

    struct Sources {
        std::map<std::uint32_t, LinkInfo> links;
        std::map<std::string, AddressInfo> addresses;
        std::map<std::string, SCName> names;
        ServiceState service;
        std::map<std::uint32_t, IPv4Address> gateways;
        std::function<std::optional<MediaInfo>(const std::string& name)> media;
        std::function<std::optional<InterfaceCounters>(std::uint32_t index)> counters;
    };

    // Reads every source once (media and counters are read per interface by the merge).
    static Sources readSources();
    // One record per link that is not ignored, sorted.
    static std::vector<NetInterface> merge(const Sources& sources);

    // ---- The rules ----

    static constexpr std::array<std::string_view, 11> ignoredPrefixes{"lo", "gif", "stf", "anpi",  "awdl", "llw",
                                                                      "ap", "nan", "XHC", "pktap", "iptap"};
    static bool isIgnored(std::string_view name) noexcept;
    static NetInterface::Kind classify(std::string_view name, const std::optional<std::string>& scType,
                                       const std::optional<std::string>& displayName);
    static std::string fallbackDisplayName(std::string_view name, NetInterface::Kind kind);
    static std::optional<MACAddress> bestMAC(const std::optional<MACAddress>& linkLayer,
                                             const std::optional<MACAddress>& systemConfiguration);
    static int score(const NetInterface& record) noexcept;
    // true when a goes before b: lower score first, then names in natural order.
    static bool sortOrder(const NetInterface& a, const NetInterface& b);
    // Case-insensitive, digit runs compared by value (eth2 before eth10).
    static int naturalCompare(std::string_view a, std::string_view b) noexcept;
    static bool containsCaseInsensitive(std::string_view text, std::string_view word) noexcept;

    // ---- The Linux readers behind the sources ----

    static std::map<std::uint32_t, LinkInfo> linkLayerFrom(
        const std::vector<LinkRecord>& links,
        const std::function<std::optional<std::uint64_t>(const std::string&)>& speedMbps);
    static std::map<std::string, AddressInfo> addressesFrom(const std::vector<AddressRecord>& addresses,
                                                            const std::map<std::uint32_t, std::string>& names);
    // The system's description of each interface from its sysfs folder:
    // wireless, bridges, tunnels, modems and hardware Ethernet; other virtual
    // interfaces have none and are classified by name.
    static std::optional<SCName> systemName(const SysNetDevice& device);
    static std::map<std::uint32_t, IPv4Address> gatewaysFrom(const std::vector<RouteRecord>& routes);
    static ServiceState serviceStateFrom(const std::vector<RouteRecord>& routes,
                                         const std::map<std::uint32_t, std::string>& names,
                                         std::vector<std::string> globalDNS,
                                         const std::map<std::uint32_t, std::vector<std::string>>& linkDNS);
    static std::optional<MediaInfo> mediaFrom(const SysNetDevice& device);

    static std::optional<MediaInfo> readMedia(const std::string& name);
    static std::optional<InterfaceCounters> readCounters(std::uint32_t index);
};

}  // namespace kestrava
