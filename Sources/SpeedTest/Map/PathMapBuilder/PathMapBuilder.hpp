#pragma once
#include <optional>
#include <string>
#include <vector>

#include "LanCore/Address/MACAddress.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapInputs.hpp"

namespace kestrava {

// Turns one measurement into its path map: the devices in order, the
// stretches between them and the findings, in Brazilian Portuguese. Pure;
// never fails: a missing measurement leaves out what would show it.
struct PathMapBuilder {
    PathMapBuilder() = delete;

    static PathMap build(const PathMapInputs& inputs, PathMap::Date date);

    // Whether the access point's radio and the router are one box.
    static bool sameDevice(const MACAddress& a, const MACAddress& b);
    // "867 Mbps", "1.201 Mbps".
    static std::string phy(double mbps);
    // "Cabo", "Cabo · 1 Gbps".
    static std::string cableTitle(std::optional<double> mbps);
    // The speed text of a link in Mbps: "—" when unknown, not positive or out of range.
    static std::string speed(std::optional<double> mbps);
    // How a sentence ends on a link's speed: ", de 1 Gbps." or, for one that
    // reads "—", ", que não informa a velocidade.".
    static std::string speedClause(std::optional<double> mbps);

    static std::vector<std::string> findings(const PathMapInputs& inputs, std::optional<double> macLinkMbps,
                                             std::optional<double> probeLink,
                                             const std::optional<std::string>& probeAdapter, bool probeOnWiFi,
                                             bool sameNetwork);
    // The speed class of an adapter by its name, in Mbps.
    static std::optional<double> adapterCapabilityMbps(const std::optional<std::string>& name);
    static bool isVirtualAdapter(const std::optional<std::string>& name);
};

}  // namespace kestrava
