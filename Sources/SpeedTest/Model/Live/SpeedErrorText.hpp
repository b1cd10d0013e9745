#pragma once
#include <exception>
#include <string>

namespace kestrava {

// The one line the models show for an engine's error.
struct SpeedErrorText {
    // An OpenSpeedTest problem: its title, ". " and its message; another
    // error: its description.
    static std::string message(const std::exception_ptr& error);
    // A reason joined after ": " or "; " continues the sentence, so a leading
    // article or other small word goes to lower case ("medido: o servidor…");
    // names and acronyms ("Kestrava", "UDP") keep their capitals.
    static std::string continued(std::string text);
};

}  // namespace kestrava
