#include "DesignSystem/QualityBadge.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kestrava {
namespace {
constexpr double padH = 8, padV = 3, gap = 4;
QFont badgeFont() { return Typography::font(TextStyle::caption, QFont::DemiBold); }
double symbolSize() { return badgeFont().pixelSize() * 1.2; }
}  // namespace

QualityBadge::QualityBadge(Quality quality, std::optional<QString> text, QWidget* parent)
    : QWidget(parent), quality_(quality), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(this->text());
}

QString QualityBadge::text() const {
    if (text_) return *text_;
    auto label = quality_.label();
    return QString::fromUtf8(label.data(), static_cast<int>(label.size()));
}

QSize QualityBadge::sizeHint() const {
    QFontMetricsF m(badgeFont());
    double w = padH + symbolSize() + gap + m.horizontalAdvance(text()) + padH;
    double h = padV + std::max(m.height(), symbolSize()) + padV;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void QualityBadge::paintEvent(QPaintEvent*) {
    constexpr double wash = 0.14;
    // The capsule in the grade's colour, the text in its variant that reads on it.
    const QColor ink = Theme::qualityText(quality_, palette(), wash);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::mark(QualityStyle::color(quality_), wash));
    QRectF r = QRectF(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QFont f = badgeFont();
    QFontMetricsF m(f);
    double s = symbolSize();
    SymbolIcon::paint(p, QRectF(padH, (r.height() - s) / 2, s, s), QualityStyle::systemImage(quality_), ink, s);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QPointF(padH + s + gap, (r.height() - m.height()) / 2 + m.ascent()), text());
}

}  // namespace kestrava
