#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeedTest/Load/Views/Screen/Logic/LoadScreenNotes.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadStartButtonState.hpp"

namespace kestrava {
namespace {

using Action = LoadStartButtonState::Action;

TEST(LoadStartButtonState, EachSituationHasItsTitleActionAndLock) {
    struct Case {
        bool active, stopping, fresh, disabled, escape;
        std::string title;
        Action action;
        bool enabled;
        bool stopsOnEscape;
    };
    for (const Case& c : std::vector<Case>{{false, false, false, false, true, "Iniciar", Action::start, true, false},
                                           {false, false, false, true, true, "Iniciar", Action::start, false, false},
                                           {false, false, true, false, true, "Novo teste", Action::start, true, false},
                                           {false, false, true, true, true, "Novo teste", Action::start, false, false},
                                           {true, false, false, true, true, "Parar", Action::stop, true, true},
                                           {true, false, true, false, false, "Parar", Action::stop, true, false},
                                           {true, true, false, false, true, "Parando…", Action::none, false, false}}) {
        const auto state = LoadStartButtonState::make(c.active, c.stopping, c.fresh, c.disabled, c.escape);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.action, c.action) << c.title;
        EXPECT_EQ(state.enabled, c.enabled) << c.title << " disabled=" << c.disabled;
        EXPECT_EQ(state.stopsOnEscape, c.stopsOnEscape) << c.title;
        EXPECT_EQ(state.critical, c.active) << c.title;
    }
    const auto running = LoadStartButtonState::make(true, false, false, false, true);
    EXPECT_EQ(running.help, "Parar o Bombardeio (Esc); os dados ficam na tela");
    EXPECT_EQ(running.symbol, "stop.fill");
    EXPECT_EQ(LoadStartButtonState::make(false, false, false, false, true).symbol, "burst.fill");
}

// The Linux line updates the edition the editions screen hands out: the
// archive with instalar.sh, not a package for apt.
TEST(LoadScreenNotes, TheTextsSpeakOfThisComputerAndOurPackage) {
    EXPECT_NE(LoadScreenNotes::updateHelp[1].find("No Mac:"), std::string_view::npos);
    EXPECT_EQ(LoadScreenNotes::updateHelp[2],
              "No Linux: copie o pacote novo para o aparelho e rode sudo sh instalar.sh de novo (troca o programa e "
              "reinicia o serviço).");
    EXPECT_EQ(LoadScreenNotes::methodNote.find("Mac"), std::string_view::npos);
}

}  // namespace
}  // namespace kestrava
