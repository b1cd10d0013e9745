#pragma once
#include <cstdint>
#include <memory>

#include "ProbeServer/Engine/Reactor/CompletionGroup.hpp"

namespace kestrava {

// Close every load connection of one run, then leave `done`.
struct ReactorCommand {
    std::uint64_t runID = 0;
    std::shared_ptr<CompletionGroup> done;
};

}  // namespace kestrava
