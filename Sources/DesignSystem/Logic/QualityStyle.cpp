#include "DesignSystem/Logic/QualityStyle.hpp"

namespace kestrava::QualityStyle {

std::string_view systemImage(Quality quality) noexcept {
    switch (quality) {
    case Quality::critical: return "xmark.octagon.fill";
    case Quality::poor: return "exclamationmark.triangle.fill";
    case Quality::fair: return "exclamationmark.circle.fill";
    case Quality::good: return "checkmark.circle.fill";
    case Quality::excellent: return "checkmark.seal.fill";
    }
    return "xmark.octagon.fill";
}

RgbColor color(Quality quality) noexcept {
    switch (quality) {
    case Quality::critical: return {0.92, 0.26, 0.24};
    case Quality::poor: return {0.96, 0.49, 0.13};
    case Quality::fair: return {0.95, 0.71, 0.10};
    case Quality::good: return {0.42, 0.76, 0.24};
    case Quality::excellent: return {0.16, 0.72, 0.40};
    }
    return {0.92, 0.26, 0.24};
}

}  // namespace kestrava::QualityStyle
