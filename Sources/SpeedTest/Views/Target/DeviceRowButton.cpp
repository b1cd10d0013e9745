#include "SpeedTest/Views/Target/DeviceRowButton.hpp"

#include <QFontMetrics>
#include <QPainter>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

namespace {
constexpr int symbolColumn = 18, symbolSize = 15, gap = 8, padV = 3, focusPad = 4;
// What the row asks for at most: a long name or detail gets this much and a
// cut, unless the row is given more.
constexpr int askedName = 200, askedDetail = 120;
}  // namespace

DeviceRowButton::DeviceRowButton(Content content, QWidget* parent) : QPushButton(parent), content_(std::move(content)) {
    setFlat(true);
    setFont(Typography::font(TextStyle::callout));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (content_.badge) {
        badge_ = new QualityBadge(Quality::good, *content_.badge, this);
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QColor DeviceRowButton::symbolColor() const {
    return content_.tinted ? Theme::mark(FeatureCatalog::tint(Feature::lan)) : Theme::secondary(palette());
}

DeviceRowButton::Geometry DeviceRowButton::lay() const {
    const QFontMetrics m(font());
    Geometry g;
    const int h = height();
    int x = focusPad;
    g.symbol = QRect(x, 0, symbolColumn, h);
    x += symbolColumn + gap;
    const int right = width() - focusPad - (badge_ ? badge_->sizeHint().width() + gap : 0);
    const int addressWidth = m.horizontalAdvance(content_.address) + 1;
    const int nameNatural = m.horizontalAdvance(content_.name) + 1;
    const int detailNatural = content_.detail ? m.horizontalAdvance(*content_.detail) + 1 : 0;
    // The address always whole; then the name; the detail takes what is left.
    int room = std::max(0, right - x - addressWidth - gap - (content_.detail ? gap : 0));
    const int nameWidth = nameNatural + detailNatural <= room
                              ? nameNatural
                              : std::min(nameNatural, std::max(room - detailNatural, room * 2 / 3));
    g.name_ = m.elidedText(content_.name, Qt::ElideRight, nameWidth);
    g.name = QRect(x, 0, nameWidth, h);
    x += nameWidth + gap;
    g.address = QRect(x, 0, addressWidth, h);
    x += addressWidth + gap;
    if (content_.detail) {
        const int detailWidth = std::max(0, std::min(detailNatural, right - x));
        g.detail_ = m.elidedText(*content_.detail, Qt::ElideRight, detailWidth);
        g.detail = QRect(x, 0, detailWidth, h);
    }
    return g;
}

QString DeviceRowButton::shownName() const { return lay().name_; }

std::optional<QString> DeviceRowButton::shownDetail() const {
    if (!content_.detail) return std::nullopt;
    return lay().detail_;
}

QSize DeviceRowButton::sizeHint() const {
    const QFontMetrics m(font());
    int w = focusPad + symbolColumn + gap + std::min(askedName, m.horizontalAdvance(content_.name) + 1) + gap +
            m.horizontalAdvance(content_.address) + 1 + focusPad;
    if (content_.detail) w += gap + std::min(askedDetail, m.horizontalAdvance(*content_.detail) + 1);
    int h = m.height();
    if (badge_) {
        w += gap + badge_->sizeHint().width();
        h = std::max(h, badge_->sizeHint().height());
    }
    return {w, h + 2 * padV};
}

QSize DeviceRowButton::minimumSizeHint() const {
    const QFontMetrics m(font());
    int w = focusPad + symbolColumn + gap + m.horizontalAdvance(QStringLiteral("M…")) + gap +
            m.horizontalAdvance(content_.address) + focusPad;
    if (badge_) w += gap + badge_->sizeHint().width();
    return {w, sizeHint().height()};
}

void DeviceRowButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    if (!badge_) return;
    const QSize s = badge_->sizeHint();
    badge_->setGeometry(width() - focusPad - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

void DeviceRowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::insetFill(palette()));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const bool on = isEnabled();
    const Geometry g = lay();
    const double sy = (height() - symbolSize) / 2.0;
    SymbolIcon::paint(p, QRectF(g.symbol.x() + (symbolColumn - symbolSize) / 2.0, sy, symbolSize, symbolSize),
                      content_.symbol, on ? symbolColor() : Theme::tertiary(palette()), symbolSize);
    p.setFont(font());
    const int align = Qt::AlignLeft | Qt::AlignVCenter;
    p.setPen(on ? Theme::primary(palette()) : Theme::tertiary(palette()));
    p.drawText(g.name, align, g.name_);
    p.setPen(on ? Theme::secondary(palette()) : Theme::tertiary(palette()));
    p.drawText(g.address, align, content_.address);
    if (content_.detail) {
        p.setPen(Theme::tertiary(palette()));
        p.drawText(g.detail, align, g.detail_);
    }
    if (hasFocus()) {
        p.setPen(QPen(Theme::accent(palette()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

}  // namespace kestrava
