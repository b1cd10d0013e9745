#include "DesignSystem/Logic/PhaseStepState.hpp"

namespace kestrava {

PhaseStepState PhaseStepState::of(const std::string& id, const std::optional<std::string>& currentID,
                                  const std::set<std::string>& completedIDs) {
    return {currentID && *currentID == id, completedIDs.count(id) > 0};
}

}  // namespace kestrava
