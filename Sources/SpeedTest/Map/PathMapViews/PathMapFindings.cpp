#include "SpeedTest/Map/PathMapViews/PathMapFindings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = PathMapStyle::selectable(
            QString::fromStdString(findings[i]),
            first ? Typography::font(TextStyle::callout, QFont::Medium) : Typography::font(TextStyle::callout), false,
            this);
        row->addWidget(text, 1);
        texts_.push_back(text);
        stack->addLayout(row);
    }
    if (findings.empty()) hide();
}

}  // namespace kestrava
