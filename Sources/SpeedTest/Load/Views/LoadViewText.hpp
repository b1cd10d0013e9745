#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>
#include <optional>

#include "DesignSystem/Logic/RgbColor.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

// A plain, selectable, wrapping text of the result views, in a tone of the
// palette or a design hue made readable on it (kept when the appearance changes).
class LoadViewText : public QLabel {
public:
    enum class Tone { primary, secondary, tertiary };

    LoadViewText(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent,
                 Tone tone = Tone::primary);
    LoadViewText(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent, const RgbColor& tint);

    // The text with each arrow kept on its number's line and each number on
    // its unit's ("↓ 98,2 Mbps", "88 MB"): a wrap falls between figures.
    static QString keepingFiguresWhole(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Tone tone_ = Tone::primary;
    std::optional<RgbColor> tint_;
    bool applying_ = false;
};

}  // namespace kestrava
