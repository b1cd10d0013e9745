#include "DesignSystem/Logic/NoticeKind.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"

namespace kestrava::NoticeStyle {

std::string_view systemImage(NoticeKind kind) noexcept {
    switch (kind) {
    case NoticeKind::info: return "info.circle.fill";
    case NoticeKind::warning: return "exclamationmark.triangle.fill";
    case NoticeKind::error: return "xmark.octagon.fill";
    case NoticeKind::success: return "checkmark.circle.fill";
    }
    return "info.circle.fill";
}

std::optional<RgbColor> fixedColor(NoticeKind kind) noexcept {
    switch (kind) {
    case NoticeKind::info: return std::nullopt;
    case NoticeKind::warning: return QualityStyle::color(Quality::fair);
    case NoticeKind::error: return QualityStyle::color(Quality::critical);
    case NoticeKind::success: return QualityStyle::color(Quality::excellent);
    }
    return std::nullopt;
}

}  // namespace kestrava::NoticeStyle
