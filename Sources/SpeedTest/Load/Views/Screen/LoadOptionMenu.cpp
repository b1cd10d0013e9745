#include "SpeedTest/Load/Views/Screen/LoadOptionMenu.hpp"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace kestrava {

LoadOptionMenu::LoadOptionMenu(const QString& accessibleName, std::function<void(double)> onChoose, QWidget* parent)
    : QComboBox(parent), onChoose_(std::move(onChoose)) {
    setAccessibleName(accessibleName);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onChoose_ && index >= 0 && static_cast<std::size_t>(index) < options_.size())
            onChoose_(options_[index].second);
    });
}

void LoadOptionMenu::setOptions(const std::vector<Option>& options) {
    if (options == options_) return;
    options_ = options;
    const QSignalBlocker quiet(this);
    clear();
    // Item texts are plain; a combo box draws no markup or mnemonics.
    for (const auto& [text, value] : options_) addItem(QString::fromStdString(text));
}

int LoadOptionMenu::indexOf(double value) const {
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].second == value) return static_cast<int>(i);
    return -1;
}

QSize LoadOptionMenu::sizeHint() const {
    QSize hint = QComboBox::sizeHint();
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), hint);
    // Whatever the style puts around the edit field, and the point the label
    // keeps from each of its sides.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int around = hint.width() - field.width();
    hint.setWidth(std::max(hint.width(), widest + 2 + around));
    return hint;
}

QSize LoadOptionMenu::minimumSizeHint() const { return sizeHint(); }

void LoadOptionMenu::setValue(double value) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(indexOf(value));
}

}  // namespace kestrava
