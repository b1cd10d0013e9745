#pragma once
#include <string_view>

namespace kestrava {

// Which controls of the control panel are locked, in one place: the run
// choices while a test is active, a card's content while its switch is off.
class LoadPanelLocks {
public:
    enum class Control { panel, mode, timeLimit, rampContent, backgroundContent, failureThreshold, latencyThreshold };

    struct Inputs {
        bool active = false;
        bool rampEnabled = true;
        bool backgroundEnabled = true;
        bool stopOnFailures = true;
        bool stopOnLatency = true;
    };

    static bool disabled(Control control, const Inputs& in);
    // Opacity of a card's content that depends on its switch.
    static double opacity(bool enabled) { return enabled ? 1.0 : 0.55; }
    static std::string_view panelTooltip(bool active);
};

}  // namespace kestrava
