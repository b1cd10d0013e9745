#include "SpeedTest/Views/LANResults/ResultText.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Speed/WordJoin.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrava::detail {

std::string ResultText::shortened(const std::string& text, int limit) {
    const QString whole = q(text);
    if (whole.size() <= limit) return text;
    return (whole.left(limit - 1) + QStringLiteral("…")).toStdString();
}

TextLabel* ResultText::label(const QString& text, TextStyle style, TextLabel::Tone tone, bool wraps, QWidget* parent) {
    auto* l = new TextLabel(wraps ? WordJoin::keepWhole(text) : text, parent);
    l->setLabelFont(Typography::font(style));
    l->setTone(tone);
    l->setMaxLines(wraps ? 0 : 1);
    if (wraps) l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return l;
}

std::string ResultText::sender(const SpeedTestResult& r, SpeedDirection d) {
    const bool far = d == SpeedDirection::download;
    if (r.isPeerTest()) return far ? "destino" : "origem";
    return far ? "Probe" : "computador";
}

std::string ResultText::receiver(const SpeedTestResult& r, SpeedDirection d) {
    return sender(r, d == SpeedDirection::download ? SpeedDirection::upload : SpeedDirection::download);
}

QColor ResultText::metricColor(SpeedDirection d) {
    return Theme::mark(d == SpeedDirection::download ? DS::Metric::download : DS::Metric::upload);
}

std::string ResultText::directionSymbol(SpeedDirection d) {
    return d == SpeedDirection::download ? "arrow.down.circle.fill" : "arrow.up.circle.fill";
}

std::pair<QWidget*, QVBoxLayout*> ResultText::stack(QWidget* parent, int spacing) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return {box, column};
}

QWidget* ResultText::directionLabel(const QString& text, SpeedDirection d, const QFont& font, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = new SymbolView(directionSymbol(d), font.pixelSize() * 1.1, box);
    symbol->setColor(metricColor(d));
    auto* title = new TextLabel(text, box);
    title->setLabelFont(font);
    title->setTint(d == SpeedDirection::download ? DS::Metric::download : DS::Metric::upload);
    row->addWidget(symbol);
    row->addWidget(title);
    return box;
}

}  // namespace kestrava::detail
