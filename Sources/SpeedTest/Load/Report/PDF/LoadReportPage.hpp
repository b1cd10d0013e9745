#pragma once

namespace kestrava {

// The report's A4 page in PDF points.
struct LoadReportPage {
    static constexpr double width = 595.28;
    static constexpr double height = 841.89;
    static constexpr double marginTop = 38;
    static constexpr double marginBottom = 52;
    static constexpr double marginSide = 0;
    // The footer's baseline above the bottom edge, its insets and its type size.
    static constexpr double footerBaseline = 26;
    static constexpr double footerInset = 42;
    static constexpr double footerPointSize = 7.5;
};

}  // namespace kestrava
