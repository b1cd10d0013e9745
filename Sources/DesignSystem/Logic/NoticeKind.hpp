#pragma once
#include "DesignSystem/Logic/RgbColor.hpp"

#include <optional>
#include <string_view>

namespace kestrava {

enum class NoticeKind { info, warning, error, success };

namespace NoticeStyle {
std::string_view systemImage(NoticeKind kind) noexcept;
// None for `info`: it takes the system blue of the palette.
std::optional<RgbColor> fixedColor(NoticeKind kind) noexcept;
}  // namespace NoticeStyle

}  // namespace kestrava
