#include "ProbeMenuBar/Permissions/LoginItemState.hpp"

namespace kestrava {

LoginItemState LoginItemState::fromStatus(LoginItemService::Status status) noexcept {
    switch (status) {
    case LoginItemService::Status::enabled: return enabled;
    case LoginItemService::Status::requiresApproval: return requiresApproval;
    case LoginItemService::Status::notFound: return unavailable;
    case LoginItemService::Status::notRegistered: break;
    }
    return disabled;
}

std::optional<std::string> LoginItemState::detail() const {
    switch (value_) {
    case requiresApproval: return "Falta aprovar em Configurações › Aplicativos de inicialização.";
    case unavailable:
        return "O sistema não encontrou o app para abrir ao iniciar sessão. Instale o Kestrava Probe (em /usr ou "
               "/opt).";
    case enabled:
    case disabled: break;
    }
    return std::nullopt;
}

LoginItemState::Action LoginItemState::action(bool wantOn) const noexcept {
    switch (value_) {
    case enabled: return wantOn ? Action::nothing : Action::unregisterItem;
    case requiresApproval: return wantOn ? Action::openSettings : Action::unregisterItem;
    case disabled:
    case unavailable: break;
    }
    return wantOn ? Action::registerItem : Action::nothing;
}

std::string_view LoginItemState::rawValue(Value value) noexcept {
    switch (value) {
    case enabled: return "enabled";
    case requiresApproval: return "requiresApproval";
    case unavailable: return "unavailable";
    case disabled: break;
    }
    return "disabled";
}

}  // namespace kestrava
