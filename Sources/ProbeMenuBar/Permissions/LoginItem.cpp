#include "ProbeMenuBar/Permissions/LoginItem.hpp"

#include <exception>

namespace kestrava {

std::pair<LoginItemState, std::optional<std::string>> LoginItem::set(bool wantOn, LoginItemService& service) {
    using Status = LoginItemService::Status;
    auto action = LoginItemState::fromStatus(service.status()).action(wantOn);
    bool openedSettings = false;
    switch (action) {
    case LoginItemState::Action::registerItem:
    case LoginItemState::Action::unregisterItem:
        try {
            if (action == LoginItemState::Action::registerItem)
                service.registerItem();
            else
                service.unregisterItem();
        } catch (const std::exception& error) {
            auto now = service.status();
            if (now == Status::requiresApproval) return {LoginItemState::requiresApproval, std::nullopt};
            return {LoginItemState::fromStatus(now),
                    std::string("Não foi possível mudar \"Abrir ao iniciar sessão\": ") + error.what()};
        }
        break;
    case LoginItemState::Action::openSettings:
        service.openSettings();
        openedSettings = true;
        break;
    case LoginItemState::Action::nothing: break;
    }
    auto now = service.status();
    if (now == Status::requiresApproval && !openedSettings) service.openSettings();
    return {LoginItemState::fromStatus(now), std::nullopt};
}

}  // namespace kestrava
