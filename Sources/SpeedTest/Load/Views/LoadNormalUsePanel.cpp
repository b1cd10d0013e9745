#include "SpeedTest/Load/Views/LoadNormalUsePanel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/QualityDot.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"

namespace kestrava {

LoadNormalUsePanel::LoadNormalUsePanel(const std::vector<LoadAnalysis::NormalUseItem>& items, QWidget* parent)
    : QWidget(parent) {
    if (items.empty()) {
        setVisible(false);
        setFixedHeight(0);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new SymbolView("house", 13, this));
    heading->addWidget(new LoadViewText(QStringLiteral("No uso normal (antes da carga)"), TextStyle::subheadline,
                                        QFont::DemiBold, this),
                       1);
    column->addLayout(heading);
    auto* cells = new QHBoxLayout;
    cells->setSpacing(12);
    for (const auto& item : items) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(3);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(new LoadViewText(QString::fromStdString(item.label), TextStyle::caption, QFont::Normal, this,
                                        LoadViewText::Tone::secondary));
        if (item.quality) top->addWidget(new QualityDot(*item.quality, this));
        top->addStretch();
        cell->addLayout(top);
        cell->addWidget(new LoadViewText(LoadViewText::keepingFiguresWhole(QString::fromStdString(item.value)),
                                         TextStyle::callout, QFont::DemiBold, this));
        cell->addWidget(new LoadViewText(QString::fromStdString(item.note), TextStyle::caption2, QFont::Normal, this,
                                         LoadViewText::Tone::tertiary));
        cell->addStretch();
        cells->addLayout(cell, 1);
    }
    column->addLayout(cells);
}

void LoadNormalUsePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green = Theme::mark(QualityStyle::color(Quality::excellent));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    p.fillPath(shape, Theme::withOpacity(green, 0.06));
    p.strokePath(shape, QPen(Theme::withOpacity(green, 0.18), 1));
}

}  // namespace kestrava
