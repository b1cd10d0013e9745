#include "ProbeServer/Status/ProbeLiveLoad.hpp"

namespace kestrava {

double ProbeLiveLoad::timeProgress() const noexcept {
    if (!(maxSeconds > 0)) return 0;
    double quotient = elapsed / maxSeconds;
    if (!(quotient > 0)) return 0;
    return quotient >= 1 ? 1 : quotient;
}

std::string_view rawValue(ProbeLiveLoad::Stage stage) noexcept {
    return stage == ProbeLiveLoad::Stage::finishing ? "finishing" : "running";
}

}  // namespace kestrava
