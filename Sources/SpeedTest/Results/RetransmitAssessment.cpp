#include "SpeedTest/Results/RetransmitAssessment.hpp"

namespace kestrava {

RetransmitAssessment::RetransmitAssessment(double percent, bool wired) noexcept
    : case_(percent <= 0                                                            ? none
            : percent <= (wired ? wiredThresholdPercent : wirelessThresholdPercent) ? low
                                                                                    : high) {}

Quality RetransmitAssessment::quality() const noexcept {
    switch (case_) {
    case none: return Quality::excellent;
    case low: return Quality::good;
    case high: return Quality::poor;
    }
    return Quality::poor;
}

}  // namespace kestrava
