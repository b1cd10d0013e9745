#include "ProbeServer/Server/Load/LoadServices.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "ProbeServer/Server/Load/LoadReactor.hpp"
#include "ProbeServer/Server/Load/LoadTestHandler.hpp"
#include "ProbeServer/Server/ServerServices.hpp"

namespace kestrava {

void LoadServices::install(ServerServices& services) {
    services.loadConnections = [](ReactorLoop& loop, ServerCore& core) -> std::unique_ptr<LoadConnectionHandler> {
        return std::make_unique<detail::LoadReactor>(loop, core);
    };
    auto before = std::move(services.sessionHandlers);
    services.sessionHandlers = [before = std::move(before)](ControlSession& session) {
        std::vector<std::unique_ptr<SessionTestHandler>> handlers;
        if (before) handlers = before(session);
        handlers.push_back(std::make_unique<detail::LoadTestHandler>(session));
        return handlers;
    };
    services.loadTest = true;
}

}  // namespace kestrava
