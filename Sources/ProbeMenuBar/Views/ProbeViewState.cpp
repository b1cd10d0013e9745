#include "ProbeMenuBar/Views/ProbeViewState.hpp"

#include "ProbeMenuBar/Model/ProbeAppModel.hpp"

namespace kestrava {

ProbeViewState ProbeViewState::of(const ProbeAppModel& model) {
    ProbeViewState state;
    state.serverState = model.serverState();
    state.status = model.status();
    state.host = model.host();
    state.addresses = model.addresses();
    state.port = model.port();
    state.issues = model.issues();
    state.hasProblem = model.hasProblem();
    state.headline = model.headline();
    state.isBusy = model.isBusy();
    state.localNetwork = model.localNetwork();
    state.isCheckingLocalNetwork = model.isCheckingLocalNetwork();
    state.firewall = model.firewall();
    state.isCheckingFirewall = model.isCheckingFirewall();
    state.loginItem = model.loginItem();
    state.loginItemError = model.loginItemError();
    state.isInApplications = model.isInApplications();
    state.lastFirewallCheck = model.lastFirewallCheckAt();
    if (const auto& failure = model.openFailure()) {
        state.openFailure = std::make_pair(failure->title, failure->message);
        state.openFailureCommands = failure->commands;
    }
    return state;
}

}  // namespace kestrava
