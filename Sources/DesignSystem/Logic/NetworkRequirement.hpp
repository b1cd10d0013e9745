#pragma once
#include "DesignSystem/Logic/NoticeKind.hpp"
#include "LanCore/Interfaces/LocalNetworkAccess.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"

#include <optional>
#include <string>

namespace kestrava {

// The notice a measurement screen shows about its network, if any: interface
// problems first, then a refused local-network access when the screen needs it.
struct NetworkRequirement {
    NoticeKind kind = NoticeKind::warning;
    std::string title;
    std::string message;
    std::optional<std::string> actionTitle;
    std::optional<std::string> actionURL;  // a settings page (SystemSettings)

    static std::optional<NetworkRequirement> evaluate(const std::optional<NetInterface>& selected,
                                                      LocalNetworkAccess::Status localNetwork, bool needsLocalNetwork);
    friend bool operator==(const NetworkRequirement&, const NetworkRequirement&) = default;
};

}  // namespace kestrava
