#include "SpeedTest/Load/Views/LoadFindingRow.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

namespace kestrava {

LoadFindingRow::LoadFindingRow(const LoadAnalysis::Finding& finding, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromStdString(finding.id()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto mark = LoadResultTexts::findingMark(finding.kind);
    auto* symbol = new SymbolView(mark.symbol, 13, this);
    symbol->setFixedWidth(16);
    if (mark.ink.role == LoadChartModel::Ink::Role::fixed)
        symbol->setColor(Theme::mark(mark.ink.color));
    else
        symbol->setTone(TextLabel::Tone::secondary);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new LoadViewText(QString::fromStdString(finding.title), TextStyle::callout, QFont::Medium, this));
    if (finding.detail)
        column->addWidget(new LoadViewText(QString::fromStdString(*finding.detail), TextStyle::caption, QFont::Normal,
                                           this, LoadViewText::Tone::secondary));
    if (finding.recommendation) {
        auto* rec = new QHBoxLayout;
        rec->setSpacing(4);
        auto* bulb = new SymbolView("lightbulb", 11, this);
        bulb->setTone(TextLabel::Tone::secondary);
        rec->addWidget(bulb, 0, Qt::AlignTop);
        rec->addWidget(new LoadViewText(QString::fromStdString(*finding.recommendation), TextStyle::caption,
                                        QFont::Normal, this, LoadViewText::Tone::secondary),
                       1);
        column->addLayout(rec);
    }
    row->addLayout(column, 1);
}

}  // namespace kestrava
