#pragma once
#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// How a TCP retransmission rate reads on a wired or a wireless path.
class RetransmitAssessment {
public:
    enum Case { none, low, high };

    static constexpr double wiredThresholdPercent = 0.1;
    static constexpr double wirelessThresholdPercent = 1.0;

    constexpr RetransmitAssessment(Case value) noexcept : case_(value) {}
    // none at 0 % or less; low up to the path's threshold; high above it.
    RetransmitAssessment(double percent, bool wired) noexcept;

    constexpr Case value() const noexcept { return case_; }
    Quality quality() const noexcept;

    friend constexpr bool operator==(RetransmitAssessment, RetransmitAssessment) noexcept = default;

private:
    Case case_;
};

}  // namespace kestrava
