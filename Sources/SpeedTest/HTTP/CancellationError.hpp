#pragma once
#include <exception>

namespace kestrava {

// What a network call throws when its caller's stop was requested (or the
// connection was cancelled): not a failure, so loops end without recording it.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "Operação cancelada."; }
};

}  // namespace kestrava
