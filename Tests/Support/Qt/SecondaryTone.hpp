#pragma once
// Text in the secondary tone (facts, notes, labels beside figures) as a
// reader sees it, measured on a sharp picture: one check for every screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {

// Secondary text reads at 4.5:1 at least on the surface under it, and stays
// below this, where the window text reads (9:1 and more on the same cards,
// insets and pages, in both appearances).
inline constexpr double secondaryToneCeiling = 8;

struct ToneRow {
    std::string where;
    const QWidget* text;
};

// Each row's text, as `picture` (renderSharp of `window`) shows it.
inline void expectSecondaryTone(const QImage& picture, const QWidget& window, const std::vector<ToneRow>& rows) {
    for (const auto& [where, text] : rows) {
        const TextInk ink = textInk(picture, sharpRect(text, &window));
        const std::string seen = ink.ink.name().toStdString() + " on " + ink.background.name().toStdString() + ", " +
                                 std::to_string(ink.contrast) + ":1";
        EXPECT_GE(ink.contrast, 4.5) << where << ": " << seen;
        EXPECT_LT(ink.contrast, secondaryToneCeiling) << where << " reads as the window text: " << seen;
    }
}

}  // namespace kestrava::test
