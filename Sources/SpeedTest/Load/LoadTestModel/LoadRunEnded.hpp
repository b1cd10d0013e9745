#pragma once
#include <exception>

#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"

namespace kestrava {

// Leaves a load run with a reason; no failure, no problem shown.
class LoadRunEnded : public std::exception {
public:
    explicit LoadRunEnded(LoadEndReason reason) : reason(reason) {}
    const char* what() const noexcept override { return "fim do Bombardeio"; }
    LoadEndReason reason;
};

}  // namespace kestrava
