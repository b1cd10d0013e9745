#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"

#include <QFrame>
#include <QGridLayout>

#include <QHBoxLayout>
#include <QVBoxLayout>
#include "SpeedTest/Load/Views/LoadSidewaysScroll.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

namespace kestrava {

LoadSpeedTable::LoadSpeedTable(const std::vector<LoadRateStats>& rates, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        new LoadViewText(QStringLiteral("Velocidade durante o teste"), TextStyle::subheadline, QFont::DemiBold, this));
    auto* gridHost = new QWidget(this);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList headers{"Antes", "Pedido", "Sustentado", "Média", "Mínimo", "Máximo", "Abaixo da metade"};
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(
            new LoadViewText(headers[c], TextStyle::caption, QFont::Normal, this, LoadViewText::Tone::secondary), 0,
            c + 1, Qt::AlignRight);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    grid->addWidget(divider, 1, 0, 1, static_cast<int>(headers.size()) + 1);
    int row = 2;
    auto cell = [&](const std::string& text, int col, QFont::Weight weight = QFont::Normal) {
        auto* l = new LoadViewText(QString::fromStdString(text), TextStyle::callout, weight, this);
        l->setWordWrap(false);
        grid->addWidget(l, row, col, Qt::AlignRight);
        return l;
    };
    for (const auto& r : rates) {
        const bool down = r.direction == load::LoadStreamDirection::download;
        const RgbColor tint = down ? DS::Metric::download : DS::Metric::upload;
        auto* label = new QHBoxLayout;
        label->setSpacing(4);
        auto* arrow = new SymbolView(down ? "arrow.down" : "arrow.up", 12, this);
        arrow->setColor(Theme::mark(tint));
        label->addWidget(arrow);
        auto* name = new LoadViewText(down ? QStringLiteral("Download") : QStringLiteral("Upload"), TextStyle::callout,
                                      QFont::Normal, this, tint);
        name->setWordWrap(false);
        label->addWidget(name);
        label->addStretch();
        grid->addLayout(label, row, 0);
        // One unit on the whole row.
        const auto speeds = LoadResultTexts::rowSpeeds(
            {r.peakBeforeMbps, r.requestedMbps, r.sustainedMbps, r.meanMbps, r.minMbps, r.maxMbps});
        cell(speeds[0], 1);
        cell(speeds[1], 2);
        const auto quality = LoadResultTexts::sustainedQuality(r);
        const QString sustainedText = QString::fromStdString(speeds[2]);
        auto* sustained = quality ? new LoadViewText(sustainedText, TextStyle::callout, QFont::DemiBold, this,
                                                     QualityStyle::color(*quality))
                                  : new LoadViewText(sustainedText, TextStyle::callout, QFont::DemiBold, this);
        sustained->setWordWrap(false);
        if (quality) sustained->setProperty("quality", quality->raw());
        grid->addWidget(sustained, row, 3, Qt::AlignRight);
        sustained_.push_back(sustained);
        cell(speeds[3], 4);
        cell(speeds[4], 5);
        cell(speeds[5], 6);
        const auto below = LoadResultTexts::belowHalf(r);
        if (below.poor) {
            auto* l = new LoadViewText(QString::fromStdString(below.text), TextStyle::callout, QFont::Normal, this,
                                       QualityStyle::color(Quality::poor));
            l->setWordWrap(false);
            grid->addWidget(l, row, 7, Qt::AlignRight);
        } else {
            auto* l = new LoadViewText(QString::fromStdString(below.text), TextStyle::callout, QFont::Normal, this,
                                       LoadViewText::Tone::secondary);
            l->setWordWrap(false);
            grid->addWidget(l, row, 7, Qt::AlignRight);
        }
        ++row;
    }
    column->addWidget(new LoadSidewaysScroll(gridHost, this));
    column->addWidget(new LoadViewText(
        QStringLiteral("Sustentado: a velocidade que a rede manteve em pelo menos 80% do tempo das conexões. Pedido: o "
                       "que as transferências de fundo tentaram manter."),
        TextStyle::caption, QFont::Normal, this, LoadViewText::Tone::secondary));
}

QLabel* LoadSpeedTable::sustainedCell(int row) const {
    return row >= 0 && row < static_cast<int>(sustained_.size()) ? sustained_[static_cast<std::size_t>(row)] : nullptr;
}

}  // namespace kestrava
