#include "SpeedTest/Load/Views/Screen/LoadSegmentedChoice.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include <QEvent>

#include "DesignSystem/SegmentedControl.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

LoadSegmentedChoice::LoadSegmentedChoice(const QString& accessibleName, const std::vector<std::string>& titles,
                                         std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), onChoose_(std::move(onChoose)) {
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QStringList names;
    for (const auto& title : titles) names << QString::fromStdString(title);
    // The design's segmented control: the chosen segment plain, in both appearances.
    auto* control = new SegmentedControl(names, this);
    for (int i = 0; i < control->count(); ++i) {
        QPushButton* b = control->button(i);
        b->setAccessibleName(accessibleName + ": " + b->text());
        buttons_.push_back(b);
    }
    row->addWidget(control);
    row->addStretch(1);
    connect(control, &SegmentedControl::chosen, this, [this](int id) { onChoose_(id); });
}

// The look of small bordered buttons elsewhere on the load screens. Focused,
// the border is the one ring: "outline: none" keeps the style from drawing a
// second box around the label, over its first and last glyphs.
QString LoadSegmentedChoice::sheet(const QPalette& p) {
    const QColor text = Theme::primary(p);
    const QColor accent = Theme::accent(p);
    const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    return QStringLiteral(
               "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
               " padding: 3px 8px; min-height: 16px; outline: none; }"
               "QPushButton:hover { background: %4; }"
               "QPushButton:checked { color: white; background: %5; border-color: %5; }"
               "QPushButton:focus { border: 2px solid %6; padding: 2px 7px; }"
               "QPushButton:disabled { color: %7; }"
               "QPushButton:checked:disabled { color: rgba(255,255,255,160); background: %8; }")
        .arg(css(text), css(Theme::withOpacity(text, 0.06)), css(Theme::withOpacity(text, 0.22)),
             css(Theme::withOpacity(text, 0.12)), css(accent), css(Theme::focusRing(p)),
             css(Theme::withOpacity(text, 0.45)), css(Theme::withOpacity(accent, 0.45)));
}

void LoadSegmentedChoice::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

void LoadSegmentedChoice::setCurrent(int index) {
    if (index < 0 || index >= count()) return;
    for (int i = 0; i < count(); ++i) buttons_[static_cast<std::size_t>(i)]->setChecked(i == index);
}

int LoadSegmentedChoice::current() const {
    for (int i = 0; i < count(); ++i)
        if (buttons_[static_cast<std::size_t>(i)]->isChecked()) return i;
    return -1;
}

}  // namespace kestrava
