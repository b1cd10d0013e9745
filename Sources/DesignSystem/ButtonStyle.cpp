#include "DesignSystem/ButtonStyle.hpp"

#include "DesignSystem/DesignStyle.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <iterator>

namespace kestrava {

namespace {

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The colours come from the window around the button: its own palette is
// the style sheet's, and would feed back into it.
const QPalette& surroundings(const QAbstractButton& button) {
    const QWidget* around = button.parentWidget() ? button.parentWidget() : &button;
    return around->palette();
}

QPixmap inked(const QPixmap& symbol, const QColor& ink) {
    QPixmap out = symbol;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), out.size()), ink);
    return out;
}

// Sets the style sheet again whenever the palette around the button changes.
// The button's own palette is the style sheet's, so the parent is watched.
class Follower : public QObject {
public:
    using Sheet = std::function<QString(const QPalette&)>;
    Follower(QAbstractButton& button, Sheet sheet) : QObject(&button), button_(&button), sheet_(std::move(sheet)) {
        button.installEventFilter(this);
        watchParent();
        refresh();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Paint && watched == button_)
            if (auto* push = qobject_cast<QPushButton*>(button_.data()); push && paintWithGap(*push)) return true;
        // Only these three touch the button: a focused button that is being
        // destroyed still sends its focus-out here, half taken down.
        if (type != QEvent::PaletteChange && type != QEvent::ParentChange && type != QEvent::Show) return false;
        if (!button_) return false;
        if (watched == button_ && type == QEvent::ParentChange) watchParent();
        refresh();
        return false;
    }

private:
    // A style sheet draws a push button's label with Qt's own 4 pixels between
    // symbol and text; the design's gap is drawn here instead. The frame and
    // the text's colours stay the sheet's.
    static bool paintWithGap(QPushButton& b) {
        if (b.icon().isNull() || b.text().isEmpty() || b.styleSheet().isEmpty()) return false;
        QStyleOptionButton opt;
        opt.initFrom(&b);
        opt.features = QStyleOptionButton::None;
        if (b.isFlat()) opt.features |= QStyleOptionButton::Flat;
        if (b.menu()) opt.features |= QStyleOptionButton::HasMenu;
        if (b.autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (b.isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        opt.state |= b.isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        if (b.isChecked()) opt.state |= QStyle::State_On;
        opt.text = b.text();
        opt.icon = b.icon();
        opt.iconSize = b.iconSize();
        QStylePainter p(&b);
        p.drawControl(QStyle::CE_PushButtonBevel, opt);
        const QRect r = b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
        QString shown = opt.text;
        shown.remove(QLatin1Char('&'));
        const int textWidth = opt.fontMetrics.horizontalAdvance(shown);
        const QSize icon = opt.iconSize;
        const int gap = DesignStyle::iconGap;
        const int x = std::max(r.left(), r.left() + (r.width() - (icon.width() + gap + textWidth)) / 2);
        const bool enabled = opt.state & QStyle::State_Enabled;
        QPixmap pixmap =
            opt.icon.pixmap(icon, b.devicePixelRatioF(), QIcon::Normal, b.isChecked() ? QIcon::On : QIcon::Off);
        // Disabled, the symbol takes the disabled text's tone (Qt's own
        // disabled form of a white symbol stays white, as if available).
        if (!enabled) pixmap = inked(pixmap, ButtonStyle::disabledFilledText(surroundings(b)));
        p.drawPixmap(QRect(QPoint(x, r.top() + (r.height() - icon.height()) / 2), icon), pixmap);
        // The text through the sheet, so its colour follows hover, pressed and disabled.
        QStyleOptionButton text = opt;
        text.icon = QIcon();
        const int left = x + icon.width() + gap;
        text.rect = QRect(left, r.top(), std::max(0, std::min(textWidth + 2, r.right() - left + 1)), r.height());
        // No focus box around the label: the sheet's border is the one ring.
        p.drawControl(QStyle::CE_PushButtonLabel, text);
        return true;
    }
    void watchParent() {
        if (parent_) parent_->removeEventFilter(this);
        parent_ = button_->parentWidget();
        if (parent_) parent_->installEventFilter(this);
    }
    void refresh() {
        const QString sheet = sheet_(surroundings(*button_));
        if (sheet != button_->styleSheet()) button_->setStyleSheet(sheet);
    }
    QPointer<QAbstractButton> button_;
    QPointer<QWidget> parent_;
    Sheet sheet_;
};

void follow(QAbstractButton& button, Follower::Sheet sheet) {
    for (QObject* child : button.children())
        if (dynamic_cast<Follower*>(child)) delete child;
    new Follower(button, std::move(sheet));
}

// The disabled text's tone, at 3:1 on a faint `fill` laid over the card and the page too.
QColor disabledOn(const QColor& fill, const QPalette& palette) {
    const auto laid = [&](const QColor& surface) {
        const double a = fill.alphaF();
        QColor c;
        c.setRgbF(static_cast<float>(fill.redF() * a + surface.redF() * (1 - a)),
                  static_cast<float>(fill.greenF() * a + surface.greenF() * (1 - a)),
                  static_cast<float>(fill.blueF() * a + surface.blueF() * (1 - a)));
        return c;
    };
    const QColor under[] = {laid(DS::cardFill(palette)), laid(Theme::windowBackground(palette))};
    QColor ink = Theme::disabledText(palette);
    for (int step = 0; step < 30 && std::any_of(std::begin(under), std::end(under),
                                                [&](const QColor& c) { return Theme::contrast(ink, c) < 3.1; });
         ++step)
        ink.setAlphaF(std::min(1.0f, ink.alphaF() + 0.02f));
    return ink;
}

QPalette tinted(QPalette palette, const QColor& tint) {
    palette.setColor(QPalette::Highlight, tint);
    return palette;
}

}  // namespace

QString ButtonStyle::styleSheet(Kind kind, const QPalette& palette) {
    const QColor text = Theme::primary(palette);
    const QColor accent = Theme::accent(palette);
    // The accent as text: the blue that reads on cards, insets and the page.
    const QColor link = palette.color(QPalette::Link);
    // Style-sheet borders overlap at rounded corners: a translucent ring
    // would show darker ticks there, so the rings here are opaque.
    const QColor ring = Theme::focusRing(palette);
    const int radius = static_cast<int>(DS::Radius::small);
    const QString shape = QStringLiteral("border-radius: %1px; padding: 4px 12px; min-height: 16px;").arg(radius);
    // The focus ring takes the border's place and one pixel of the padding, so
    // the label does not move when focus arrives. It is the control's one
    // ring: "outline: none" keeps Qt from drawing a second box around the label.
    const QString focusShape = QStringLiteral("border-width: 2px; padding: 3px 11px; outline: none;");
    switch (kind) {
    case Kind::bordered:
        return QStringLiteral(
                   "QPushButton { color: %1; background: %2; border: 1px solid %3; %4 outline: none; }"
                   "QPushButton:hover { background: %5; }"
                   "QPushButton:pressed { background: %6; }"
                   "QPushButton:focus { border-color: %7; %8 }"
                   "QPushButton:disabled { color: %9; background: %2; border-color: %3; }")
            .arg(css(text), css(Theme::withOpacity(text, 0.06)), css(Theme::withOpacity(text, 0.22)), shape,
                 css(Theme::withOpacity(text, 0.11)), css(Theme::withOpacity(text, 0.18)), css(ring), focusShape,
                 css(disabledOn(Theme::withOpacity(text, 0.06), palette)));
    case Kind::prominent: {
        // White text reads at 4.5:1 on the fill, whatever the tint, and on hover and pressed.
        const QColor fill = Theme::fillUnderWhiteText(accent);
        return QStringLiteral(
                   "QPushButton { color: white; background: %1; border: 1px solid %1; %2 outline: none; }"
                   "QPushButton:hover { background: %3; border-color: %3; }"
                   "QPushButton:pressed { background: %4; border-color: %4; }"
                   "QPushButton:focus { border-color: %5; %6 }"
                   "QPushButton:disabled { color: %7; background: %8; border-color: %8; }")
            .arg(css(fill), shape, css(Theme::mix(fill, Qt::black, 0.1)), css(Theme::mix(fill, Qt::black, 0.2)),
                 css(Theme::focusRingOn(fill, palette)), focusShape, css(disabledFilledText(palette)),
                 css(disabledFill(fill, palette)));
    }
    case Kind::link:
        return QStringLiteral(
                   "QPushButton { color: %1; background: transparent; border: 2px solid transparent; border-radius: %2px;"
                   " padding: 1px 3px; outline: none; }"
                   "QPushButton:hover { text-decoration: underline; }"
                   "QPushButton:pressed { color: %3; }"
                   "QPushButton:focus { border-color: %4; }"
                   "QPushButton:disabled { color: %5; }")
            .arg(css(link))
            .arg(radius)
            .arg(css(Theme::mix(link, Theme::primary(palette), 0.3)), css(ring), css(Theme::disabledText(palette)));
    }
    return {};
}

QColor ButtonStyle::focusRingColor(const QPalette& palette) { return Theme::focusRing(palette); }

void ButtonStyle::makeDisclosure(QToolButton& button) {
    button.setCheckable(true);
    button.setChecked(false);
    button.setAutoRaise(true);
    button.setFocusPolicy(Qt::StrongFocus);
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button.setFont(Typography::font(TextStyle::callout));
    // Follows the window's palette by itself, like the push-button looks.
    follow(button, &ButtonStyle::disclosureSheet);
}

QString ButtonStyle::disclosureSheet(const QPalette& palette) {
    return QStringLiteral(
               // Open or pressed, it stays a flat label: the chevron says which.
               "QToolButton, QToolButton:checked, QToolButton:pressed, QToolButton:hover"
               " { border: 2px solid transparent; border-radius: 4px; background: transparent; padding: 0px;"
               " color: %1; outline: none; }"
               "QToolButton:focus { border-color: %2; }")
        .arg(css(Theme::secondary(palette)), css(focusRingColor(palette)));
}

void ButtonStyle::makeSymbolButton(QToolButton& button, int symbolSize) {
    button.setAutoRaise(true);
    button.setFocusPolicy(Qt::StrongFocus);
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
    button.setIconSize(QSize(symbolSize, symbolSize));
    // The ring's 2 px, then 3 px clear, around the symbol.
    const int side = symbolSize + 2 * (2 + 3);
    button.setFixedSize(side, side);
    follow(button, &ButtonStyle::symbolButtonSheet);
}

QString ButtonStyle::symbolButtonSheet(const QPalette& palette) {
    const QColor primary = Theme::primary(palette);
    return QStringLiteral(
               "QToolButton { border: 2px solid transparent; border-radius: %1px; background: transparent;"
               " padding: 0px; outline: none; }"
               "QToolButton:hover { background: %2; }"
               "QToolButton:pressed { background: %3; }"
               "QToolButton:focus { border-color: %4; }")
        .arg(static_cast<int>(DS::Radius::small))
        .arg(css(Theme::withOpacity(primary, 0.08)), css(Theme::withOpacity(primary, 0.16)),
             css(focusRingColor(palette)));
}

void ButtonStyle::paintFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRingColor(palette), 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void ButtonStyle::apply(QAbstractButton& button, Kind kind) {
    follow(button, [kind](const QPalette& palette) { return styleSheet(kind, palette); });
    button.setAttribute(Qt::WA_Hover, true);
    button.setFocusPolicy(Qt::StrongFocus);
}

void ButtonStyle::applyTinted(QAbstractButton& button, const QColor& tint, const QString& shape) {
    follow(button, [tint, shape](const QPalette& palette) { return tintedSheet(tint, palette, shape); });
    button.setAttribute(Qt::WA_Hover, true);
    button.setFocusPolicy(Qt::StrongFocus);
}

QString ButtonStyle::tintedSheet(const QColor& tint, const QPalette& palette, const QString& shape) {
    return styleSheet(Kind::prominent, tinted(palette, tint)) + shape;
}

QColor ButtonStyle::disabledFill(const QColor& fill, const QPalette& palette) {
    // The tint faded most of the way into the surface: no longer a strong
    // colour that reads as a live button, in either appearance.
    return Theme::mix(Theme::controlBackground(palette), fill,
                      Theme::appearance(palette) == Appearance::dark ? 0.22 : 0.3);
}

QColor ButtonStyle::disabledFilledText(const QPalette& palette) { return Theme::tertiary(palette); }

}  // namespace kestrava
