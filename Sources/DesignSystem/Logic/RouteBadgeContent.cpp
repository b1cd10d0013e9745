#include "DesignSystem/Logic/RouteBadgeContent.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"

namespace kestrava {

RouteBadgeContent RouteBadgeContent::make(const std::optional<NetInterface>& selected) {
    RouteBadgeContent c;
    if (!selected) {
        c.symbol = "network.slash";
        c.title = "Nenhuma interface";
        return c;
    }
    const NetInterface& i = *selected;
    c.symbol = std::string(InterfaceKinds::systemImage(i.kind));
    c.accent = i.isConnected();
    c.title = "Por " + i.displayName;
    if (auto subnet = i.primarySubnet()) c.address = subnet->address.description();
    if (i.linkSpeedBitsPerSecond && i.kind != InterfaceKind::wifi)
        c.linkSpeed = Fmt::linkSpeed(i.linkSpeedBitsPerSecond);
    return c;
}

}  // namespace kestrava
