#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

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
    const QColor fill = running_ ? Theme::mark(QualityStyle::color(Quality::critical)) : tint_;
    const int radius = compact_ ? 8 : 10;
    // The design's filled look (its ring and disabled state taken from the
    // window around it, again whenever that turns light or dark), in this
    // button's shape (its height given again: a sheet's minimum replaces the widget's).
    ButtonStyle::applyTinted(*this, fill,
                             QStringLiteral("QPushButton { border-radius: %1px; padding: 6px 18px; min-height: %2px; }"
                                            "QPushButton:focus { padding: 5px 17px; }")
                                 .arg(radius)
                                 .arg(compact_ ? 18 : 26));
    setIcon(QIcon(SymbolIcon::pixmap(running_ ? "stop.fill" : "play.fill", QColor(Qt::white), compact_ ? 16 : 20,
                                     devicePixelRatioF())));
    setIconSize(QSize(compact_ ? 16 : 20, compact_ ? 16 : 20));
}

}  // namespace kestrava
