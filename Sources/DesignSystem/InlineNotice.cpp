#include "DesignSystem/InlineNotice.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kestrava {

QColor InlineNotice::color(Kind kind, const QPalette& palette) {
    auto fixed = NoticeStyle::fixedColor(kind);
    return fixed ? Theme::mark(*fixed) : Theme::systemBlue(palette);
}

InlineNotice::InlineNotice(Kind kind, const QString& title, std::optional<QString> message,
                           std::optional<QString> actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent), kind_(kind), action_(std::move(action)) {
    // As tall as its texts: a page with room to spare does not stretch it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    symbol_ = new SymbolView(std::string(NoticeStyle::systemImage(kind)),
                             Typography::pointSize(TextStyle::title3) * 1.2, this);
    symbol_->setColor(color(kind, palette()));
    row->addWidget(symbol_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts_ = texts;
    title_ = new TextLabel(title, this);
    title_->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    title_->setMaxLines(0);
    texts->addWidget(title_);
    if (message) {
        message_ = new TextLabel(*message, this);
        message_->setLabelFont(Typography::font(TextStyle::callout));
        message_->setTone(TextLabel::Tone::secondary);
        message_->setMaxLines(0);  // never truncated
        texts->addWidget(message_);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (actionTitle && action_) {
        // Our own texts, but an "&" must never turn into a shortcut marker.
        button_ = new QPushButton(QString(*actionTitle).replace('&', QStringLiteral("&&")), this);
        button_->setFont(Typography::font(TextStyle::callout));
        ButtonStyle::apply(*button_, ButtonStyle::Kind::bordered);
        connect(button_, &QPushButton::clicked, this, [this] {
            if (action_) action_();
        });
        row->addWidget(button_, 0, Qt::AlignTop);
    }
}

void InlineNotice::addAccessory(QWidget* widget) {
    widget->setParent(this);
    texts_->addSpacing(6);
    texts_->addWidget(widget, 0, Qt::AlignLeft);
    updateGeometry();
}

QSize InlineNotice::sizeHint() const {
    QSize size = QWidget::sizeHint();
    if (!layout()) return size;
    // The height of the wrapped texts at the width the notice has; before a
    // layout has given it one (a notice added at run time still has the
    // width it was built with), at the width its parent will give it. The
    // layout around caches this and caps the notice's height with it.
    int width = this->width();
    if (!testAttribute(Qt::WA_Resized) && parentWidget()) {
        QRect room = parentWidget()->contentsRect();
        if (const QLayout* around = parentWidget()->layout()) room = room.marginsRemoved(around->contentsMargins());
        width = room.width();
    }
    if (width > 0) size.setHeight(heightForWidth(width));
    return size;
}

void InlineNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size hint follows the width: the layout around asks again.
    if (event->oldSize().width() != width() || heightForWidth(width()) != height()) updateGeometry();
}

void InlineNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) symbol_->setColor(color(kind_, palette()));
    QWidget::changeEvent(event);
}

void InlineNotice::paintEvent(QPaintEvent*) {
    QColor c = color(kind_, palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(c, 0.09));
    p.drawRoundedRect(r, DS::Radius::inner, DS::Radius::inner);
    p.setPen(QPen(Theme::withOpacity(c, 0.25), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), DS::Radius::inner - 0.25, DS::Radius::inner - 0.25);
}

}  // namespace kestrava
