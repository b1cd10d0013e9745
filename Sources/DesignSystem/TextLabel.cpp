#include "DesignSystem/TextLabel.hpp"

#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace kestrava {

TextLabel::TextLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    font_ = Typography::font(TextStyle::body);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TextLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void TextLabel::setLabelFont(const QFont& font) {
    font_ = font;
    updateGeometry();
    update();
}

void TextLabel::setTone(Tone tone) {
    tone_ = tone;
    update();
}

// A fixed colour, a grade and a hue each stand in for the tone alone: setting
// one, or clearing it, drops the others.
void TextLabel::setColor(std::optional<QColor> color) {
    color_ = color;
    quality_.reset();
    tint_.reset();
    update();
}

void TextLabel::setQuality(std::optional<Quality> quality) {
    quality_ = quality;
    color_.reset();
    tint_.reset();
    update();
}

void TextLabel::setTint(std::optional<RgbColor> tint, double wash) {
    tint_ = tint;
    wash_ = wash;
    color_.reset();
    quality_.reset();
    update();
}

QColor TextLabel::effectiveColor() const {
    if (color_) return *color_;
    if (quality_) return Theme::qualityText(*quality_, palette());
    if (tint_) return Theme::text(*tint_, palette(), wash_);
    switch (tone_) {
    case Tone::primary: return Theme::primary(palette());
    case Tone::secondary: return Theme::secondary(palette());
    case Tone::tertiary: return Theme::tertiary(palette());
    }
    return Theme::primary(palette());
}

void TextLabel::setMaxLines(int lines) {
    maxLines_ = std::max(0, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maxLines_ != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextLabel::setTabularDigits(bool on) {
    tabular_ = on;
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TextLabel::setMinimumScaleFactor(double factor) {
    minimumScale_ = std::clamp(factor, 0.1, 1.0);
    update();
}

QFont TextLabel::fittedFont(double width) const {
    if (maxLines_ != 1 || minimumScale_ >= 1) return font_;
    QString single = QString(text_).replace('\n', ' ');
    double natural = tabular_ ? TabularText::width(single, font_) : QFontMetricsF(font_).horizontalAdvance(single);
    if (natural <= width + 0.5 || natural <= 0) return font_;
    double scale = std::max(minimumScale_, width / natural);
    QFont f = font_;
    f.setPixelSize(std::max(1, static_cast<int>(std::floor(font_.pixelSize() * scale))));
    return f;
}

double TextLabel::naturalWidth() const {
    if (tabular_) return TabularText::width(text_, font_);
    QFontMetricsF m(font_);
    double w = 0;
    for (const auto& line : text_.split('\n')) {
        if (maxLines_ == 1) {
            w = std::max(w, m.horizontalAdvance(line));
            continue;
        }
        // Wrapped text is laid out by QTextLayout, which needs a little more
        // than the advance for a line to stay whole: measured the same way,
        // a text given its natural width keeps to one line.
        QTextLayout layout(line, font_);
        layout.beginLayout();
        QTextLine one = layout.createLine();
        if (one.isValid()) {
            one.setLineWidth(1e6);
            w = std::max(w, one.naturalTextWidth());
        }
        layout.endLayout();
    }
    return w;
}

TextLabel::Layout TextLabel::layOut(double width) const {
    Layout out;
    QFontMetricsF m(font_);
    if (maxLines_ == 1) {
        QFont fitted = fittedFont(width);
        QFontMetricsF fm(fitted);
        QString single = QString(text_).replace('\n', ' ');
        double natural = tabular_ ? TabularText::width(single, fitted) : fm.horizontalAdvance(single);
        if (natural <= width + 0.5) {
            out.lines << single;
        } else {
            out.lines << fm.elidedText(single, Qt::ElideRight, width);
            out.truncated = true;
        }
        return out;
    }
    QTextLayout layout(text_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    for (int i = 0; i < ranges.size(); ++i) {
        QString piece = text_.mid(ranges[i].first, ranges[i].second);
        if (maxLines_ > 0 && i == maxLines_ - 1 && ranges.size() > maxLines_) {
            QString rest = text_.mid(ranges[i].first).replace('\n', ' ');
            out.lines << m.elidedText(rest, Qt::ElideRight, width);
            out.truncated = true;
            break;
        }
        while (piece.endsWith('\n') || piece.endsWith(' ')) piece.chop(1);
        out.lines << piece;
    }
    if (out.lines.isEmpty()) out.lines << QString();
    return out;
}

int TextLabel::lineCount(int width) const { return static_cast<int>(layOut(width).lines.size()); }
bool TextLabel::isTruncated(int width) const { return layOut(width).truncated; }

QSize TextLabel::sizeHint() const {
    QFontMetricsF m(font_);
    double w = std::ceil(naturalWidth());
    if (maxLines_ != 1) w = std::min(w, 420.0);
    int h = maxLines_ == 1 ? static_cast<int>(std::ceil(m.height())) : heightForWidth(static_cast<int>(w));
    return {static_cast<int>(w), h};
}

QSize TextLabel::minimumSizeHint() const {
    QFontMetricsF m(font_);
    if (maxLines_ == 1)
        return {static_cast<int>(std::ceil(m.horizontalAdvance(QStringLiteral("…")))) + 2,
                static_cast<int>(std::ceil(m.height()))};
    return {40, static_cast<int>(std::ceil(m.height()))};
}

int TextLabel::heightForWidth(int width) const {
    QFontMetricsF m(font_);
    auto lines = layOut(std::max(1, width)).lines.size();
    return static_cast<int>(std::ceil(m.lineSpacing() * static_cast<double>(lines) - m.leading()));
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(effectiveColor());
    QFont font = fittedFont(width());
    p.setFont(font);
    QFontMetricsF m(font);
    auto layout = layOut(width());
    double total = m.lineSpacing() * static_cast<double>(layout.lines.size()) - m.leading();
    double y = 0;
    if (alignment_ & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (alignment_ & Qt::AlignBottom)
        y = height() - total;
    for (const auto& line : layout.lines) {
        bool tab = tabular_ && !layout.truncated;
        double lw = tab ? TabularText::width(line, font) : m.horizontalAdvance(line);
        double x = 0;
        if (alignment_ & Qt::AlignHCenter)
            x = (width() - lw) / 2;
        else if (alignment_ & Qt::AlignRight)
            x = width() - lw;
        QPointF origin(x, y + m.ascent());
        if (tab)
            TabularText::draw(p, origin, line, font);
        else
            p.drawText(origin, line);
        y += m.lineSpacing();
    }
}

}  // namespace kestrava
