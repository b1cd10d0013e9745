#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

#include "DesignSystem/Logic/RgbColor.hpp"
#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// A line or paragraph of plain text in a design colour. Outside text is never
// read as markup. Colours are taken from the palette at paint time, so the
// label follows the appearance of the window it is in.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };

    explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setLabelFont(const QFont& font);
    QFont labelFont() const { return font_; }
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    // A fixed colour instead of a tone (not a design hue: those take `setTint`).
    // A colour, a grade and a hue replace one another; clearing any of them
    // goes back to the tone.
    void setColor(std::optional<QColor> color);
    // A design hue (a figure's, a section's) instead of a tone, as text read
    // from the palette at paint time; `wash` is the opacity of the hue's own
    // wash behind the label (a badge, a chip), 0 when it sits on a plain surface.
    void setTint(std::optional<RgbColor> tint, double wash = 0);
    std::optional<RgbColor> tint() const { return tint_; }
    // A grade's text colour instead of a tone, read from the palette at
    // paint time: the grade's hue at 4.5:1 on cards in either appearance.
    void setQuality(std::optional<Quality> quality);
    std::optional<Quality> quality() const { return quality_; }
    QColor effectiveColor() const;
    // 0: as many lines as the text needs; 1: one line, cut with "…".
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    void setTabularDigits(bool on);
    bool tabularDigits() const { return tabular_; }
    void setAlignment(Qt::Alignment alignment);
    // One-line text shrinks down to this share of its size before it is cut.
    void setMinimumScaleFactor(double factor);
    // The font a one-line text is drawn with at `width`, after shrinking.
    QFont fittedFont(double width) const;

    // Lines the text takes at `width`, after the line limit.
    int lineCount(int width) const;
    bool isTruncated(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Layout {
        QStringList lines;
        bool truncated = false;
    };
    Layout layOut(double width) const;
    double naturalWidth() const;

    QString text_;
    QFont font_;
    Tone tone_ = Tone::primary;
    std::optional<QColor> color_;
    std::optional<Quality> quality_;
    std::optional<RgbColor> tint_;
    double wash_ = 0;
    int maxLines_ = 1;
    bool tabular_ = false;
    double minimumScale_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace kestrava
