#include "SpeedTest/Map/PathMapViews/PathMapFindings.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"

namespace kestrava {

PathMapFindings::PathMapFindings(const std::vector<std::string>& findings, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const bool first = i == 0;
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* symbol = new SymbolView(first ? "gauge.with.needle" : "info.circle",
                                      Typography::pointSize(TextStyle::caption), this);
        if (first)
            symbol->setColor(PathMapStyle::pathMapTint());
        else
            symbol->setTone(TextLabel::Tone::secondary);
        const QFont font =
            first ? Typography::font(TextStyle::callout, QFont::Medium) : Typography::font(TextStyle::callout);
        auto* text = PathMapStyle::selectable(QString::fromStdString(findings[i]), font, false, this);
        // The text keeps to the top of its row and the symbol to the middle of
        // the first line's capitals, so a row given more height than it needs
        // (a lone finding takes all a taller section has to spare) still has
        // its symbol beside its line.
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QFontMetricsF metrics(font);
        const double capMiddle = text->contentsMargins().top() + metrics.ascent() - metrics.capHeight() / 2;
        auto* mark = new QVBoxLayout;
        mark->setContentsMargins(0, std::max(0, qRound(capMiddle - symbol->sizeHint().height() / 2.0)), 0, 0);
        mark->addWidget(symbol);
        mark->addStretch();
        row->addLayout(mark);
        row->addWidget(text, 1);
        texts_.push_back(text);
        stack->addLayout(row);
    }
    if (findings.empty()) hide();
}

}  // namespace kestrava
