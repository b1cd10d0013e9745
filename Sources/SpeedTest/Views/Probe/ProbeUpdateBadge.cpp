#include "SpeedTest/Views/Probe/ProbeUpdateBadge.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/Probe/ProgressRing.hpp"

namespace kestrava {

namespace {

QColor lanTint() { return Theme::mark(FeatureCatalog::tint(Feature::lan)); }
// The badge's wash of the tint, which its text reads on.
constexpr double washOpacity = 0.14;

}  // namespace

ProbeUpdateBadge::ProbeUpdateBadge(const ProbeUpdateStatus& status, QWidget* parent)
    : QWidget(parent), content_(ProbeUpdateBadgeContent::of(status)) {
    using C = ProbeUpdateBadgeContent;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (content_.help) setToolTip(QString::fromStdString(*content_.help));
    auto* row = new QHBoxLayout(this);
    const QString text = QString::fromStdString(content_.text);
    if (content_.shape == C::Shape::badge) {
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QualityBadge(content_.quality.value_or(Quality::fair), text, this));
        setAccessibleName(text);
        return;
    }
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(5);
    switch (content_.leading) {
    case C::Leading::symbol: {
        auto* symbol = new SymbolView(content_.symbol, 12, this);
        symbol->setColor(lanTint());
        leading_ = symbol;
        break;
    }
    case C::Leading::progress: leading_ = new ProgressRing(content_.progress, lanTint(), 12, this); break;
    case C::Leading::spinner: leading_ = new ActivitySpinner(12, this); break;
    case C::Leading::none: break;
    }
    if (leading_) {
        leading_->setFixedSize(12, 12);
        row->addWidget(leading_, 0, Qt::AlignVCenter);
    }
    auto* label = new TextLabel(text, this);
    label->setLabelFont(Typography::font(TextStyle::caption, QFont::DemiBold));
    label->setTint(FeatureCatalog::tint(Feature::lan), washOpacity);
    label->setTabularDigits(true);
    row->addWidget(label, 0, Qt::AlignVCenter);
    setAccessibleName(text);
}

void ProbeUpdateBadge::paintEvent(QPaintEvent*) {
    if (content_.shape != ProbeUpdateBadgeContent::Shape::chip) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(lanTint(), washOpacity));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace kestrava
