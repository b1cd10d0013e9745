#include "ProbeMenuBar/Views/ProbeTint.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

const QColor& ProbeTint::ready() {
    static const QColor color = Theme::mark(QualityStyle::color(Quality::excellent));
    return color;
}

const QColor& ProbeTint::testing() {
    static const QColor color = Theme::mark(DS::Metric::download);
    return color;
}

const QColor& ProbeTint::load() {
    static const QColor color = Theme::mark(DS::Metric::latency);
    return color;
}

const QColor& ProbeTint::attention() {
    static const QColor color = Theme::mark(QualityStyle::color(Quality::fair));
    return color;
}

const QColor& ProbeTint::problem() {
    static const QColor color = Theme::mark(QualityStyle::color(Quality::critical));
    return color;
}

}  // namespace kestrava
