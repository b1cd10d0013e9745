#include "SpeedTest/Load/Views/Logic/LoadScoreRingPresenter.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"

namespace kestrava {

RgbColor LoadScoreRingPresenter::color() const { return QualityStyle::color(quality(grade)); }

std::string LoadScoreRingPresenter::accessibleName() const {
    return "Estabilidade " + std::to_string(score) + " por cento, " + std::string(title(grade));
}

std::string LoadScoreRingPresenter::cardLabel(const LoadAnalysis& analysis) {
    return analysis.stressContext ? "no limite" : "estabilidade";
}

}  // namespace kestrava
