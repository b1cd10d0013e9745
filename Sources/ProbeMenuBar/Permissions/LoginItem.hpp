#pragma once
#include "ProbeMenuBar/Permissions/LoginItemService.hpp"
#include "ProbeMenuBar/Permissions/LoginItemState.hpp"

#include <optional>
#include <string>
#include <utility>

namespace kestrava {

// Switches opening at login on or off through the service, and says what
// came of it. Runs on the caller's thread; may open the desktop's settings.
struct LoginItem {
    LoginItem() = delete;

    // (state after the change, error text or nothing).
    static std::pair<LoginItemState, std::optional<std::string>> set(bool wantOn, LoginItemService& service);
};

}  // namespace kestrava
