#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrava {

// What /sys/class/net/<name> says about one interface.
struct SysNetDevice {
    std::string name;
    int arpType = -1;                                    // "type": ARPHRD_* (1 Ethernet, 772 loopback, 65534 none, …)
    bool wireless = false;                               // a "wireless" folder or a "phy80211" link
    bool bridge = false;                                 // a "bridge" folder
    std::optional<std::uint32_t> tunFlags;               // "tun_flags": 0x1 tun, 0x2 tap
    std::string devType;                                 // DEVTYPE of "uevent": "wlan", "bridge", "vlan", "wwan", …
    bool hasDevice = false;                              // a "device" link: backed by hardware
    std::string bus;                                     // subsystem of the device: "pci", "usb", "thunderbolt", …
    std::optional<std::array<std::uint8_t, 6>> address;  // "address", when it is six bytes
    // "speed" in Mb/s; absent when the driver has none (down, -1, unknown)
    // and for a device without a "device" link, whose figure is nominal.
    std::optional<std::uint64_t> speedMbps;
    std::optional<std::string> duplex;  // "full" or "half"; absent for "unknown" or unreadable
    std::optional<bool> carrier;        // absent while the interface is down
};

}  // namespace kestrava
