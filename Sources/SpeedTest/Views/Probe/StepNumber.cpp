#include "SpeedTest/Views/Probe/StepNumber.hpp"

#include <QPainter>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

StepNumber::StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) {
    setFixedSize(18, 18);
    setAccessibleName(QString::number(number));
}

void StepNumber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::fillUnderWhiteText(FeatureCatalog::tint(Feature::lan)));
    p.drawEllipse(QRectF(rect()));
    p.setPen(Qt::white);
    p.setFont(Typography::font(TextStyle::caption, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}

}  // namespace kestrava
