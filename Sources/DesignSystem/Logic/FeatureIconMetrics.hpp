#pragma once

namespace kestrava {

// Every part of a section icon scales with its edge s.
struct FeatureIconMetrics {
    double size = 0;
    double cornerRadius = 0;  // 0.28 s
    double symbolSize = 0;    // 0.46 s
    double shadowRadius = 0;  // 0.12 s
    double shadowOffset = 0;  // 0.05 s, downwards
    static constexpr double shadowOpacity = 0.28;

    static constexpr FeatureIconMetrics forSize(double s) noexcept {
        return {s, 0.28 * s, 0.46 * s, 0.12 * s, 0.05 * s};
    }
};

}  // namespace kestrava
