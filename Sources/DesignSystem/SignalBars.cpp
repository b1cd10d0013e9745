#include "DesignSystem/SignalBars.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Logic/SignalLevel.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>

namespace kestrava {

SignalBars::SignalBars(int level, QColor tint, QWidget* parent)
    : QWidget(parent), level_(SignalLevel::clamp(level)), tint_(tint) {
    setFixedSize(sizeHint());
    setAccessibleName(QString::fromStdString(SignalLevel::accessibilityLabel(level_)));
}

SignalBars* SignalBars::fromRSSI(double dBm, QWidget* parent) {
    int level = SignalLevel::fromRSSI(dBm);
    return new SignalBars(level, Theme::mark(QualityStyle::color(SignalLevel::grade(level))), parent);
}

void SignalBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor off = Theme::withOpacity(Theme::secondary(palette()), 0.22);
    for (int i = 0; i < 4; ++i) {
        double h = SignalLevel::barHeight(i);
        QRectF bar(i * (SignalLevel::barWidth + SignalLevel::barSpacing), height() - h, SignalLevel::barWidth, h);
        p.setBrush(i < level_ ? tint_ : off);
        p.drawRoundedRect(bar, SignalLevel::barCornerRadius, SignalLevel::barCornerRadius);
    }
}

}  // namespace kestrava
