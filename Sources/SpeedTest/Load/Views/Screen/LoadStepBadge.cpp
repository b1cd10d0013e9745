#include "SpeedTest/Load/Views/Screen/LoadStepBadge.hpp"

#include <QPainter>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

LoadStepBadge::LoadStepBadge(int number, QWidget* parent) : QWidget(parent), number_(number) {
    setFixedSize(18, 18);
    setAccessibleName(QString::number(number));
}

void LoadStepBadge::setDone(bool done) {
    if (done == done_) return;
    done_ = done;
    update();
}

void LoadStepBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::fillUnderWhiteText(done_ ? QualityStyle::color(Quality::excellent)
                                               : FeatureCatalog::tint(Feature::load)));
    p.drawEllipse(QRectF(rect()));
    if (done_) {
        SymbolIcon::paint(p, QRectF(rect()), "checkmark", Qt::white, 10);
        return;
    }
    p.setPen(Qt::white);
    p.setFont(Typography::font(TextStyle::caption, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}

}  // namespace kestrava
