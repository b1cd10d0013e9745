#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"

#include <QRegularExpression>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

namespace {
QColor tint(Feature feature) { return Theme::mark(FeatureCatalog::tint(feature)); }
}  // namespace

std::string_view PathMapStyle::symbol(PathMap::NodeKind kind) noexcept {
    switch (kind) {
    case PathMap::NodeKind::mac: return "laptopcomputer";
    case PathMap::NodeKind::routerWithWiFi: return "wifi.router";
    case PathMap::NodeKind::accessPoint: return "antenna.radiowaves.left.and.right";
    case PathMap::NodeKind::router: return "server.rack";
    case PathMap::NodeKind::hop: return "arrow.triangle.branch";
    case PathMap::NodeKind::switches: return "rectangle.connected.to.line.below";
    case PathMap::NodeKind::probe: return "desktopcomputer";
    }
    return "desktopcomputer";
}

QColor PathMapStyle::color(PathMap::NodeKind kind, const QPalette& palette) {
    switch (kind) {
    case PathMap::NodeKind::mac: return tint(Feature::dashboard);
    case PathMap::NodeKind::switches: return Theme::secondary(palette);
    case PathMap::NodeKind::probe: return tint(Feature::lan);
    default: return pathMapTint();
    }
}

std::string_view PathMapStyle::symbol(PathMap::Medium medium) noexcept {
    switch (medium) {
    case PathMap::Medium::wifi: return "wifi";
    case PathMap::Medium::cable: return "cable.connector.horizontal";
    case PathMap::Medium::routed: return "arrow.triangle.branch";
    }
    return "cable.connector.horizontal";
}

QColor PathMapStyle::color(const PathMap::Segment& segment, const QPalette& palette) {
    if (segment.quality) return Theme::mark(QualityStyle::color(*segment.quality));
    switch (segment.medium) {
    case PathMap::Medium::wifi: return tint(Feature::wifi);
    case PathMap::Medium::cable: return pathMapTint();
    case PathMap::Medium::routed: return Theme::secondary(palette);
    }
    return pathMapTint();
}

double PathMapStyle::lineWidth(PathMap::Medium medium) noexcept { return medium == PathMap::Medium::wifi ? 2 : 2.5; }

std::vector<double> PathMapStyle::dashes(const PathMap::Segment& segment) {
    if (segment.medium == PathMap::Medium::wifi || segment.inferred) return {4, 4};
    return {};
}

QColor PathMapStyle::pathMapTint() { return tint(Feature::pathMap); }

QLabel* PathMapStyle::selectable(const QString& text, const QFont& font, bool secondary, QWidget* parent) {
    auto* label = new detail::SelectableText(text, font,
                                             secondary ? TextLabel::Tone::secondary : TextLabel::Tone::primary, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QString PathMapStyle::unbroken(const std::string& text) {
    // The formatter's units (one list for every view) and the Wi-Fi band's.
    static const QRegularExpression figureAndUnit([] {
        QStringList units{QStringLiteral("MHz"), QStringLiteral("GHz")};
        for (const std::string_view unit : Fmt::Unit::all)
            units << QRegularExpression::escape(QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));
        return QRegularExpression(QStringLiteral("(\\d) (") + units.join(u'|') + QStringLiteral(")(?!\\w)"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }());
    return QString::fromStdString(text)
        .replace(figureAndUnit, QStringLiteral("\\1\u00A0\\2"))
        .replace(QStringLiteral("Wi-Fi"), QStringLiteral("Wi\u2011Fi"));
}

}  // namespace kestrava
