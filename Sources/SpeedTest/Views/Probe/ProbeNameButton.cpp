#include "SpeedTest/Views/Probe/ProbeNameButton.hpp"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <utility>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

namespace {

QString plain(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

ProbeNameButton::ProbeNameButton(QString name, bool focusRing, QWidget* parent)
    : QPushButton(parent), name_(std::move(name)), focusRing_(focusRing) {
    setFlat(true);
    setFont(Typography::font(TextStyle::headline));
    setText(plain(QFontMetrics(font()).elidedText(name_, Qt::ElideRight, longestName)));
    setAccessibleName(name_.left(200));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize ProbeNameButton::minimumSizeHint() const {
    const QSize whole = sizeHint();
    const int padding = whole.width() - fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return {padding + fontMetrics().horizontalAdvance(QStringLiteral("…")), whole.height()};
}

void ProbeNameButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    if (fontMetrics().size(Qt::TextShowMnemonic, option.text).width() > room)
        option.text = plain(fontMetrics().elidedText(name_, Qt::ElideRight, room));
    painter.drawControl(QStyle::CE_PushButton, option);
    if (!focusRing_ || !hasFocus()) return;
    // The window's palette: the button's own is its style sheet's.
    const QWidget* around = parentWidget() ? parentWidget() : this;
    ButtonStyle::paintFocusRing(painter, QRectF(rect()), 4, around->palette());
}

}  // namespace kestrava
