#pragma once
#include <exception>
#include <string>

namespace kestrava {

// The one line the models show for an engine's error.
struct SpeedErrorText {
    // An OpenSpeedTest problem: its title, ". " and its message; another
    // error: its description.
    static std::string message(const std::exception_ptr& error);
};

}  // namespace kestrava
