#include "SpeedTest/Load/Views/Logic/LoadScoreRingPresenter.hpp"

#include <cctype>

#include "DesignSystem/Logic/QualityStyle.hpp"

namespace kestrava {

RgbColor LoadScoreRingPresenter::color() const { return QualityStyle::color(quality(grade)); }

std::string LoadScoreRingPresenter::accessibleName() const {
    // The grade is a word inside the sentence: "…, boa", not "…, Boa".
    std::string word(title(grade));
    if (!word.empty()) word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    return "Estabilidade " + std::to_string(score) + " por cento, " + word;
}

std::string LoadScoreRingPresenter::cardLabel(const LoadAnalysis& analysis) {
    return analysis.stressContext ? "no limite" : "estabilidade";
}

}  // namespace kestrava
