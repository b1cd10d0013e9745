#include "ProbeServer/Server/UDP/UDPServices.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "ProbeServer/Server/ServerServices.hpp"
#include "ProbeServer/Server/UDP/UDPService.hpp"
#include "ProbeServer/Server/UDP/UDPTestHandler.hpp"

namespace kestrava {

void UDPServices::install(ServerServices& services) {
    services.udpService = [](ServerCore& core) { UDPService::run(core); };
    auto before = std::move(services.sessionHandlers);
    services.sessionHandlers = [before = std::move(before)](ControlSession& session) {
        std::vector<std::unique_ptr<SessionTestHandler>> handlers;
        if (before) handlers = before(session);
        handlers.push_back(std::make_unique<UDPTestHandler>(session));
        return handlers;
    };
}

}  // namespace kestrava
