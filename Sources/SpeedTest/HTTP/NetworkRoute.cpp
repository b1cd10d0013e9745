#include "SpeedTest/HTTP/NetworkRoute.hpp"

#include "LanCore/Interfaces/NetworkContext.hpp"

#include <chrono>

namespace kestrava {

NetworkRoute NetworkRoute::resolve(const NetworkContext& context) {
    NetworkRoute route;
    if (auto found = NWInterfaceResolver::interface(context.interfaceName, std::chrono::seconds(1))) {
        route.interfaceName = context.interfaceName;
        route.interface = std::move(found);
        return route;
    }
    const char* word = "do mesmo tipo";
    if (context.interfaceName.starts_with("lo")) {
        route.interfaceType = InterfaceType::loopback;
        word = "de loopback";
    } else {
        switch (context.kind) {
        case InterfaceKind::wifi:
            route.interfaceType = InterfaceType::wifi;
            word = "Wi-Fi";
            break;
        case InterfaceKind::ethernet:
        case InterfaceKind::thunderbolt:
        case InterfaceKind::bridge:
            route.interfaceType = InterfaceType::wiredEthernet;
            word = "cabeada";
            break;
        case InterfaceKind::cellular:
            route.interfaceType = InterfaceType::cellular;
            word = "celular";
            break;
        case InterfaceKind::vpn:
        case InterfaceKind::other:
            route.interfaceType = InterfaceType::other;
            word = "do mesmo tipo";
            break;
        }
    }
    route.warning = "Não foi possível prender o teste a " + context.label() +
                    "; as conexões saem por qualquer interface " + word + " ativa.";
    return route;
}

}  // namespace kestrava
