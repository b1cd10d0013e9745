#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QEvent>
#include <QIcon>
#include <QShortcut>

namespace kestrava {

SpeedStartButton::SpeedStartButton(QString title, QColor tint, std::function<void()> start, std::function<void()> stop,
                                   bool compact, QWidget* parent)
    : QPushButton(parent),
      title_(std::move(title)),
      tint_(tint),
      start_(std::move(start)),
      stop_(std::move(stop)),
      compact_(compact),
      shortcut_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this)) {
    setMinimumWidth(compact ? 104 : 170);
    setMinimumHeight(compact ? 32 : 40);
    setFont(compact ? Typography::font(TextStyle::headline) : Typography::font(TextStyle::title3, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    shortcut_->setContext(Qt::WindowShortcut);
    connect(this, &QPushButton::clicked, this, [this] { trigger(); });
    connect(shortcut_, &QShortcut::activated, this, [this] {
        if (isEnabled()) trigger();
    });
    setState(false, false);
}

void SpeedStartButton::trigger() {
    if (running_) {
        if (stop_) stop_();
    } else if (!disabledWhenIdle_ && start_) {
        start_();
    }
}

void SpeedStartButton::setState(bool isRunning, bool disabled) {
    running_ = isRunning;
    disabledWhenIdle_ = disabled;
    setEnabled(isRunning || !disabled);
    setText(isRunning ? QStringLiteral("Parar") : title_);
    setToolTip(isRunning ? QStringLiteral("Parar o teste (Ctrl+R)") : title_ + QStringLiteral(" (Ctrl+R)"));
    setAccessibleName(isRunning ? QStringLiteral("Parar o teste") : title_);
    restyle();
}

void SpeedStartButton::restyle() {
    const QColor fill = running_ ? Theme::toQColor(QualityStyle::color(Quality::critical)) : tint_;
    // The page's palette: the button's own is the style sheet's.
    const QPalette& around = parentWidget() ? parentWidget()->palette() : palette();
    const QColor ring = Theme::focusRingOn(fill, around);
    const int radius = compact_ ? 8 : 10;
    const QString sheet =
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: %2px; "
            "padding: 6px 18px; }"
            "QPushButton:hover { background: %3; }"
            "QPushButton:pressed { background: %4; }"
            "QPushButton:disabled { background: %5; color: rgba(255,255,255,150); }"
            "QPushButton:focus { border: 2px solid %6; }")
            .arg(fill.name(), QString::number(radius), fill.lighter(110).name(), fill.darker(115).name(),
                 Theme::withOpacity(fill, 0.45).name(QColor::HexArgb), ring.name());
    // A style sheet changes the palette itself: set it only when it differs.
    if (sheet != styleSheet()) setStyleSheet(sheet);
    setIcon(QIcon(SymbolIcon::pixmap(running_ ? "stop.fill" : "play.fill", QColor(Qt::white), compact_ ? 16 : 20,
                                     devicePixelRatioF())));
    setIconSize(QSize(compact_ ? 16 : 20, compact_ ? 16 : 20));
}

void SpeedStartButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QPushButton::changeEvent(event);
}

}  // namespace kestrava
