#pragma once
#include <string>

#include "DesignSystem/Logic/RgbColor.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"

namespace kestrava {

// The measures, colour and accessible text of the stability ring.
struct LoadScoreRingPresenter {
    int score = 0;
    LoadAnalysis::Grade grade = LoadAnalysis::Grade::critical;
    double size = 132;
    std::string label;

    RgbColor color() const;
    double lineWidth() const { return size * 0.09; }
    double numberSize() const { return size * 0.3; }
    double percentSize() const { return size * 0.13; }
    double labelSize() const { return size * 0.085; }
    // "Estabilidade 73 por cento, boa", whatever the label.
    std::string accessibleName() const;
    // "no limite" under a stress test, else "estabilidade".
    static std::string cardLabel(const LoadAnalysis& analysis);
};

}  // namespace kestrava
