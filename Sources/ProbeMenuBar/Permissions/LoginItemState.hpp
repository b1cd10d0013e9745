#pragma once
#include "ProbeMenuBar/Permissions/LoginItemService.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Whether the probe opens by itself at login.
class LoginItemState {
public:
    enum Value { enabled, disabled, requiresApproval, unavailable };
    enum class Action { registerItem, unregisterItem, openSettings, nothing };

    constexpr LoginItemState(Value value = disabled) noexcept : value_(value) {}
    // The service's status: not registered → disabled, enabled → enabled,
    // requires approval → requiresApproval, not found → unavailable.
    static LoginItemState fromStatus(LoginItemService::Status status) noexcept;

    constexpr Value value() const noexcept { return value_; }
    // The user asked for it (approval may still be pending).
    bool isOn() const noexcept { return value_ == enabled || value_ == requiresApproval; }
    std::optional<std::string> detail() const;
    // The step that turns this state into the wanted one.
    Action action(bool wantOn) const noexcept;

    static std::string_view rawValue(Value value) noexcept;

    friend constexpr bool operator==(LoginItemState a, LoginItemState b) noexcept { return a.value_ == b.value_; }
    friend constexpr bool operator==(LoginItemState a, Value b) noexcept { return a.value_ == b; }

private:
    Value value_;
};

}  // namespace kestrava
