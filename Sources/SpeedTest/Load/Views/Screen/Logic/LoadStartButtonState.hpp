#pragma once
#include <string_view>

namespace kestrava {

// What the start button shows and does in the run's present situation.
struct LoadStartButtonState {
    enum class Action { start, stop, none };

    std::string_view title;
    std::string_view symbol;
    std::string_view help;
    std::string_view accessibility;
    Action action = Action::none;
    bool enabled = false;
    // Esc stops only a running test that is not stopping already.
    bool stopsOnEscape = false;
    // Tinted with the critical colour while a test runs.
    bool critical = false;

    // active: any state but idle; fresh: a finished result of this session
    // is on screen; disabled: the screen found no way to start.
    static LoadStartButtonState make(bool active, bool stopping, bool fresh, bool disabled, bool stopsWithEscape);
};

}  // namespace kestrava
