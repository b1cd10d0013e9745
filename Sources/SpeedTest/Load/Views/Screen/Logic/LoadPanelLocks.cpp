#include "SpeedTest/Load/Views/Screen/Logic/LoadPanelLocks.hpp"

namespace kestrava {

bool LoadPanelLocks::disabled(Control control, const Inputs& in) {
    switch (control) {
    case Control::panel:
    case Control::mode:
    case Control::timeLimit: return in.active;
    case Control::rampContent: return !in.rampEnabled;
    case Control::backgroundContent: return !in.backgroundEnabled;
    case Control::failureThreshold: return !in.stopOnFailures;
    case Control::latencyThreshold: break;
    }
    return !in.stopOnLatency;
}

std::string_view LoadPanelLocks::panelTooltip(bool active) {
    return active ? "Pare o teste para trocar de painel." : "Normal: só o alvo de conexões. Expert: todos os ajustes.";
}

}  // namespace kestrava
