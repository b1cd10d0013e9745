#include "SpeedTest/Load/Views/Screen/LoadSegmentedChoice.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include <QEvent>

#include "DesignSystem/Theme.hpp"

namespace kestrava {

LoadSegmentedChoice::LoadSegmentedChoice(const QString& accessibleName, const std::vector<std::string>& titles,
                                         std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), onChoose_(std::move(onChoose)), group_(new QButtonGroup(this)) {
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    group_->setExclusive(true);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* b = new QPushButton(QString::fromStdString(titles[i]), this);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(accessibleName + ": " + b->text());
        b->setAttribute(Qt::WA_Hover, true);
        group_->addButton(b, static_cast<int>(i));
        row->addWidget(b);
        buttons_.push_back(b);
    }
    row->addStretch(1);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { onChoose_(id); });
    applyLook();
}

// The chosen segment carries the accent, so the choice reads in both
// appearances; the sheet follows the palette.
// Each button carries the sheet itself: one on this widget would keep the
// window's palette, and its changes, from reaching it.
void LoadSegmentedChoice::applyLook() {
    const QString look = sheet(palette());
    for (auto* b : buttons_) b->setStyleSheet(look);
}

QString LoadSegmentedChoice::sheet(const QPalette& p) {
    const QColor text = Theme::primary(p);
    const QColor accent = Theme::accent(p);
    const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    return QStringLiteral(
               "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
               " padding: 3px 8px; min-height: 16px; }"
               "QPushButton:hover { background: %4; }"
               "QPushButton:checked { color: white; background: %5; border-color: %5; }"
               "QPushButton:focus { border: 2px solid %6; padding: 2px 7px; }"
               "QPushButton:disabled { color: %7; }"
               "QPushButton:checked:disabled { color: rgba(255,255,255,160); background: %8; }")
        .arg(css(text), css(Theme::withOpacity(text, 0.06)), css(Theme::withOpacity(text, 0.22)),
             css(Theme::withOpacity(text, 0.12)), css(accent), css(Theme::mix(accent, text, 0.45)),
             css(Theme::withOpacity(text, 0.45)), css(Theme::withOpacity(accent, 0.45)));
}

void LoadSegmentedChoice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void LoadSegmentedChoice::setCurrent(int index) {
    if (index >= 0 && index < count()) buttons_[static_cast<std::size_t>(index)]->setChecked(true);
}

int LoadSegmentedChoice::current() const { return group_->checkedId(); }

}  // namespace kestrava
