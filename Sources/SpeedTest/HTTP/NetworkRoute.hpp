#pragma once
#include "LanCore/Interfaces/NWInterfaceResolver.hpp"

#include <optional>
#include <string>

namespace kestrava {

struct NetworkContext;

// Which interface a test's connections leave by.
struct NetworkRoute {
    enum class InterfaceType { wifi, wiredEthernet, loopback, cellular, other };

    std::optional<std::string> interfaceName;
    // Connections are tied to this interface (by index) when it is known.
    std::optional<NWInterfaceResolver::Interface> interface;
    // The kind of interface meant when the interface itself was not found.
    // Linux cannot require a kind of interface, so such connections run
    // unbound and the warning says so.
    std::optional<InterfaceType> interfaceType;
    std::optional<std::string> warning;

    // The context's interface by name, or (not found) its type and the
    // warning for the user.
    static NetworkRoute resolve(const NetworkContext& context);

    friend bool operator==(const NetworkRoute&, const NetworkRoute&) = default;
};

}  // namespace kestrava
