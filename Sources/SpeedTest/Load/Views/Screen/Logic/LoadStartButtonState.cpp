#include "SpeedTest/Load/Views/Screen/Logic/LoadStartButtonState.hpp"

namespace kestrava {

LoadStartButtonState LoadStartButtonState::make(bool active, bool stopping, bool fresh, bool disabled,
                                                bool stopsWithEscape) {
    constexpr std::string_view stopHelp = "Parar o Bombardeio (Esc); os dados ficam na tela";
    if (stopping)
        return {.title = "Parando…",
                .symbol = "stop.fill",
                .help = stopHelp,
                .accessibility = "Parar o Bombardeio",
                .critical = true};
    if (active)
        // A running test can always be stopped, whatever the screen says.
        return {.title = "Parar",
                .symbol = "stop.fill",
                .help = stopHelp,
                .accessibility = "Parar o Bombardeio",
                .action = Action::stop,
                .enabled = true,
                .stopsOnEscape = stopsWithEscape,
                .critical = true};
    if (fresh)
        return {.title = "Novo teste",
                .symbol = "arrow.counterclockwise",
                .help = "Limpar a tela e começar de novo",
                .accessibility = "Novo teste",
                .action = Action::start,
                .enabled = !disabled};
    return {.title = "Iniciar",
            .symbol = "burst.fill",
            .help = "Iniciar o Bombardeio",
            .accessibility = "Iniciar o Bombardeio",
            .action = Action::start,
            .enabled = !disabled};
}

}  // namespace kestrava
