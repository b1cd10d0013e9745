#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestrava {

// How one chip of a phase-step row is drawn.
struct PhaseStepState {
    bool current = false;
    bool done = false;

    static PhaseStepState of(const std::string& id, const std::optional<std::string>& currentID,
                             const std::set<std::string>& completedIDs);

    // "checkmark.circle.fill" when done, else the step's own symbol.
    std::string_view symbol(std::string_view stepSymbol) const noexcept {
        return done ? std::string_view("checkmark.circle.fill") : stepSymbol;
    }
    bool symbolInTint() const noexcept { return done || current; }
    bool pulses() const noexcept { return current; }
    bool titleEmphasised() const noexcept { return current; }
    bool filled() const noexcept { return current; }
};

}  // namespace kestrava
