#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/MACAddress.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathWiFiLink.hpp"

namespace kestrava {

// What only the client application knows, handed to the measurement from
// this computer. Every function may be called from any thread; the defaults
// know the computer's name and nothing else.
struct PathMapEnvironment {
    using ComputerName = std::function<std::string()>;
    using WiFiLink = std::function<std::optional<PathWiFiLink>()>;
    using RouterMAC = std::function<std::optional<MACAddress>(IPv4Address, const NetworkContext&)>;
    using DeviceName = std::function<std::optional<std::string>(IPv4Address)>;
    using Log = std::function<void(std::string_view)>;
    // The phase that starts, as the user reads it; from the measuring thread.
    using Progress = std::function<void(std::string_view)>;

    // The pretty host name, else the host name, else "Este computador".
    static std::string systemComputerName();
    // One line to the system log under "mapa".
    static void systemLog(std::string_view line);

    ComputerName computerName = systemComputerName;
    WiFiLink wifiLink = [] { return std::optional<PathWiFiLink>(); };
    RouterMAC macAddress = [](IPv4Address, const NetworkContext&) { return std::optional<MACAddress>(); };
    DeviceName deviceName = [](IPv4Address) { return std::optional<std::string>(); };
    // Where the measurement says why it went without something.
    Log log = systemLog;
    Progress progress;
};

}  // namespace kestrava
