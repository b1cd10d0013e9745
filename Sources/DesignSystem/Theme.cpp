#include "DesignSystem/Theme.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"

#include "DesignSystem/DesignStyle.hpp"
#include "DesignSystem/PopupAppearance.hpp"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrava {
namespace {

QColor rgba(int r, int g, int b, double a = 1) {
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Oklab conversions for the perceptual mix.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

struct Lab {
    double l, a, b;
};

Lab toLab(const QColor& c) {
    double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor fromLab(const Lab& lab, double alpha) {
    double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    auto clamp = [](double v) { return std::clamp(toGamma(v), 0.0, 1.0); };
    QColor c;
    c.setRgbF(static_cast<float>(clamp(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
              static_cast<float>(clamp(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
              static_cast<float>(clamp(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)),
              static_cast<float>(alpha));
    return c;
}

bool isDark(const QPalette& p) { return p.color(QPalette::Window).lightnessF() < 0.5; }

}  // namespace

QPalette Theme::palette(Appearance appearance) {
    QPalette p;
    bool dark = appearance == Appearance::dark;
    QColor window = dark ? rgba(50, 50, 50) : rgba(236, 236, 236);
    QColor base = dark ? rgba(30, 30, 30) : rgba(255, 255, 255);
    QColor text = dark ? rgba(255, 255, 255, 0.85) : rgba(0, 0, 0, 0.85);
    // The system blue as it is reads as a mark but not under white text:
    // selected rows, chosen items and filled controls take it darkened.
    QColor accent = fillUnderWhiteText(dark ? rgba(10, 132, 255) : rgba(0, 122, 255));
    QColor button = dark ? rgba(85, 85, 85) : rgba(255, 255, 255);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, rgba(255, 255, 255));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, withOpacity(text, 0.5));
        p.setColor(group, QPalette::Light, dark ? rgba(110, 110, 110) : rgba(255, 255, 255));
        p.setColor(group, QPalette::Midlight, dark ? rgba(90, 90, 90) : rgba(245, 245, 245));
        p.setColor(group, QPalette::Mid, dark ? rgba(70, 70, 70) : rgba(200, 200, 200));
        p.setColor(group, QPalette::Dark, dark ? rgba(20, 20, 20) : rgba(160, 160, 160));
        p.setColor(group, QPalette::Shadow, rgba(0, 0, 0));
        p.setColor(group, QPalette::Link, accent);
    }
    // Links are text: the blue readable on the card, the inset and the page.
    const QColor link = readable(systemBlue(p), p);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Link, link);
    // What Qt draws disabled from the palette (a field's text, a combo box's,
    // a plain button's) reads muted at 3:1, not faded out of reach.
    const QColor muted = disabledText(p);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    // A plain button's label lies on Fusion's face of it, lighter than the
    // button colour in a dark window.
    QColor onButton = muted;
    const QColor face = dark ? button.lighter(135) : button;
    for (int step = 0; step < 30 && contrast(onButton, face) < 3.1; ++step)
        onButton.setAlphaF(std::min(1.0f, onButton.alphaF() + 0.02f));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, onButton);
    return p;
}

Appearance Theme::appearance(const QPalette& p) noexcept { return isDark(p) ? Appearance::dark : Appearance::light; }

void Theme::apply(QWidget& widget, Appearance appearance) {
    // The controls Fusion draws in its own greys, and the pop-ups that are
    // windows of their own, follow the palette set here.
    DesignStyle::install();
    PopupAppearance::install();
    widget.setPalette(palette(appearance));
    widget.setAutoFillBackground(true);
}

QColor Theme::mark(const RgbColor& c, double opacity) noexcept {
    QColor q;
    q.setRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
              static_cast<float>(std::clamp(c.opacity * opacity, 0.0, 1.0)));
    return q;
}

QColor Theme::text(const RgbColor& tint, const QPalette& p, double wash) {
    return readable(mark(tint.withOpacity(1)), p, 4.5, wash);
}

QColor Theme::fillUnderWhiteText(const RgbColor& tint) { return fillUnderWhiteText(mark(tint)); }

QColor Theme::withOpacity(QColor color, double opacity) noexcept {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor Theme::mix(const QColor& color, const QColor& other, double amount) noexcept {
    Lab a = toLab(color), b = toLab(other);
    Lab m{a.l + (b.l - a.l) * amount, a.a + (b.a - a.a) * amount, a.b + (b.b - a.b) * amount};
    return fromLab(m, color.alphaF() + (other.alphaF() - color.alphaF()) * amount);
}

QColor Theme::primary(const QPalette& p) { return p.color(QPalette::WindowText); }

QColor Theme::secondary(const QPalette& p) {
    QColor c = p.color(QPalette::WindowText);
    // 4.5:1 on the card and inset fills in both appearances.
    c.setAlphaF(isDark(p) ? 0.55f : 0.58f);
    return c;
}

QColor Theme::tertiary(const QPalette& p) {
    QColor c = p.color(QPalette::WindowText);
    // 3:1 on the card, inset and window fills: footnotes only.
    c.setAlphaF(isDark(p) ? 0.42f : 0.46f);
    return c;
}

QColor Theme::disabledText(const QPalette& p) {
    // From the enabled text, so a palette that already is disabled gives the same tone.
    QPalette enabled = p;
    enabled.setCurrentColorGroup(QPalette::Active);
    return readable(tertiary(enabled), enabled, 3.0);
}

QColor Theme::controlBackground(const QPalette& p) { return p.color(QPalette::Base); }

QColor Theme::separator(const QPalette& p) {
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(isDark(p) ? 0.16f : 0.1f);
    return c;
}

QColor Theme::windowBackground(const QPalette& p) { return p.color(QPalette::Window); }
QColor Theme::accent(const QPalette& p) { return p.color(QPalette::Highlight); }
QColor Theme::systemBlue(const QPalette& p) { return isDark(p) ? rgba(10, 132, 255) : rgba(0, 122, 255); }

namespace {
double luminance(const QColor& c) {
    return 0.2126 * toLinear(c.redF()) + 0.7152 * toLinear(c.greenF()) + 0.0722 * toLinear(c.blueF());
}
QColor over(const QColor& fg, const QColor& bg) {
    const double a = fg.alphaF();
    QColor c;
    c.setRgbF(static_cast<float>(fg.redF() * a + bg.redF() * (1 - a)),
              static_cast<float>(fg.greenF() * a + bg.greenF() * (1 - a)),
              static_cast<float>(fg.blueF() * a + bg.blueF() * (1 - a)));
    return c;
}
}  // namespace

double Theme::contrast(const QColor& foreground, const QColor& background) noexcept {
    QColor bg = background;
    bg.setAlphaF(1);
    const double a = luminance(over(foreground, bg)), b = luminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor Theme::fillUnderWhiteText(const QColor& fill) {
    QColor base = fill;
    base.setAlphaF(1);
    // A small margin over the bound, so that rounding to 8 bits never drops below it.
    constexpr double wanted = 4.6;
    QColor c = base;
    for (int step = 1; step <= 50 && contrast(Qt::white, c) < wanted; ++step) c = mix(base, Qt::black, step * 0.02);
    c.setAlphaF(fill.alphaF());
    return c;
}

QColor Theme::readable(const QColor& color, const QPalette& p, double ratio, double wash) {
    // A translucent colour (a tone) is measured as it is drawn, laid over each surface.
    const QColor base = color;
    const QColor card = DS::cardFill(p);
    const QColor page = windowBackground(p);
    std::vector<QColor> surfaces{card, over(DS::insetFill(p), card), page, over(DS::insetFill(p), page)};
    if (wash > 0)
        for (std::size_t i = 0, n = surfaces.size(); i < n; ++i)
            surfaces.push_back(over(withOpacity(base, wash), surfaces[i]));
    const QColor toward = isDark(p) ? QColor(Qt::white) : QColor(Qt::black);
    // A small margin over the bound, so that rounding to 8 bits never drops below it.
    const double wanted = ratio + 0.1;
    const auto reads = [&](const QColor& c) {
        return std::all_of(surfaces.begin(), surfaces.end(), [&](const QColor& s) { return contrast(c, s) >= wanted; });
    };
    QColor c = base;
    for (int step = 1; step <= 40 && !reads(c); ++step) c = mix(base, toward, step * 0.025);
    return c;
}

QColor Theme::qualityText(Quality quality, const QPalette& p, double wash) {
    return text(QualityStyle::color(quality), p, wash);
}

QColor Theme::focusRing(const QPalette& p) {
    QColor ring = accent(p);
    ring.setAlphaF(1);
    const QColor toward = isDark(p) ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 40; ++step) {
        if (contrast(ring, windowBackground(p)) >= 3.1 && contrast(ring, DS::cardFill(p)) >= 3.1) break;
        ring = mix(accent(p), toward, step * 0.025);
    }
    return ring;
}

QColor Theme::focusRingOn(const QColor& fill, const QPalette& p) {
    const QColor ring = focusRing(p);
    if (contrast(ring, fill) >= 3.1) return ring;
    // The text colour at full strength stands out from the page; from an
    // accent fill too, in both appearances.
    QColor strong = isDark(p) ? QColor(Qt::white) : QColor(Qt::black);
    return strong;
}

QColor Theme::popupEdge(const QPalette& p) {
    const QColor fill = windowBackground(p);
    QColor ink = primary(p);
    ink = over(ink, fill);
    const QColor card = DS::cardFill(p);
    const QColor around[] = {card, over(DS::insetFill(p), card), fill};
    QColor edge = fill;
    for (int step = 1; step <= 40; ++step) {
        if (std::all_of(std::begin(around), std::end(around),
                        [&](const QColor& s) { return contrast(edge, s) >= 3.1; }))
            break;
        edge = mix(fill, ink, step * 0.025);
        edge.setAlphaF(1);
    }
    return edge;
}

namespace DS {
QColor cardFill(const QPalette& p) { return Theme::controlBackground(p); }
QColor cardStroke(const QPalette& p) { return Theme::withOpacity(Theme::separator(p), cardStrokeOpacity); }
QColor insetFill(const QPalette& p) {
    QColor c = Theme::primary(p);
    c.setAlphaF(static_cast<float>(insetFillOpacity));
    return c;
}
namespace Metric {
QColor noise(const QPalette& p) { return Theme::secondary(p); }
}  // namespace Metric
}  // namespace DS

}  // namespace kestrava
