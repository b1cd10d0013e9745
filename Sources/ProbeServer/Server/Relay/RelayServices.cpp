#include "ProbeServer/Server/Relay/RelayServices.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "ProbeServer/Server/Relay/PeerRelayHandler.hpp"
#include "ProbeServer/Server/ServerServices.hpp"

namespace kestrava {

void RelayServices::install(ServerServices& services) {
    auto before = std::move(services.sessionHandlers);
    services.sessionHandlers = [before = std::move(before)](ControlSession& session) {
        std::vector<std::unique_ptr<SessionTestHandler>> handlers;
        if (before) handlers = before(session);
        handlers.push_back(std::make_unique<detail::PeerRelayHandler>(session));
        return handlers;
    };
    services.peerRelay = true;
}

}  // namespace kestrava
