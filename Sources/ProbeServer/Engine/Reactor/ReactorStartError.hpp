#pragma once
#include <stdexcept>
#include <string>

namespace kestrava {

// A reactor could not be set up; what() is the Portuguese text the server's
// start error carries.
class ReactorStartError : public std::runtime_error {
public:
    explicit ReactorStartError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace kestrava
