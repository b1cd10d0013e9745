#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/LoadBandedTable.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

namespace kestrava {

LoadSpeedTable::LoadSpeedTable(const std::vector<LoadRateStats>& rates, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        new LoadViewText(QStringLiteral("Velocidade durante o teste"), TextStyle::subheadline, QFont::DemiBold, this));
    // A narrow window wraps the columns onto a second band rather than cutting them.
    table_ = new LoadBandedTable(16, 6, this);
    std::vector<QWidget*> headers;
    for (const char* title : {"Antes", "Pedido", "Sustentado", "Média", "Mínimo", "Máximo", "Abaixo da metade"})
        headers.push_back(new LoadViewText(QString::fromUtf8(title), TextStyle::caption, QFont::Normal, table_,
                                           LoadViewText::Tone::secondary));
    const int columns = static_cast<int>(headers.size());
    table_->setHeader([](QWidget* parent) { return new QWidget(parent); }, std::move(headers));
    for (int c = 1; c <= columns; ++c) table_->setColumnAlignment(c, Qt::AlignRight);
    auto text = [&](const std::string& shown, QFont::Weight weight, auto... colour) {
        auto* l = new LoadViewText(QString::fromStdString(shown), TextStyle::callout, weight, table_, colour...);
        l->setWordWrap(false);
        return l;
    };
    for (const auto& r : rates) {
        const bool down = r.direction == load::LoadStreamDirection::download;
        // The direction's name, made again for each band that repeats it.
        auto name = [down](QWidget* parent) {
            const RgbColor tint = down ? DS::Metric::download : DS::Metric::upload;
            auto* cell = new QWidget(parent);
            auto* label = new QHBoxLayout(cell);
            label->setContentsMargins(0, 0, 0, 0);
            label->setSpacing(4);
            auto* arrow = new SymbolView(down ? "arrow.down" : "arrow.up", 12, cell);
            arrow->setColor(Theme::mark(tint));
            label->addWidget(arrow);
            auto* title = new LoadViewText(down ? QStringLiteral("Download") : QStringLiteral("Upload"),
                                           TextStyle::callout, QFont::Normal, cell, tint);
            title->setWordWrap(false);
            label->addWidget(title);
            return cell;
        };
        // One unit on the whole row.
        const auto speeds = LoadResultTexts::rowSpeeds(
            {r.peakBeforeMbps, r.requestedMbps, r.sustainedMbps, r.meanMbps, r.minMbps, r.maxMbps});
        const auto quality = LoadResultTexts::sustainedQuality(r);
        LoadViewText* sustained = quality ? text(speeds[2], QFont::DemiBold, QualityStyle::color(*quality))
                                          : text(speeds[2], QFont::DemiBold);
        if (quality) sustained->setProperty("quality", quality->raw());
        sustained_.push_back(sustained);
        const auto below = LoadResultTexts::belowHalf(r);
        LoadViewText* belowHalf = below.poor ? text(below.text, QFont::Normal, QualityStyle::color(Quality::poor))
                                             : text(below.text, QFont::Normal, LoadViewText::Tone::secondary);
        table_->addRow(name, {text(speeds[0], QFont::Normal), text(speeds[1], QFont::Normal), sustained,
                              text(speeds[3], QFont::Normal), text(speeds[4], QFont::Normal),
                              text(speeds[5], QFont::Normal), belowHalf});
    }
    column->addWidget(table_);
    column->addWidget(new LoadViewText(
        QStringLiteral("Sustentado: a velocidade que a rede manteve em pelo menos 80% do tempo das conexões. Pedido: o "
                       "que as transferências de fundo tentaram manter."),
        TextStyle::caption, QFont::Normal, this, LoadViewText::Tone::secondary));
}

QLabel* LoadSpeedTable::sustainedCell(int row) const {
    return row >= 0 && row < static_cast<int>(sustained_.size()) ? sustained_[static_cast<std::size_t>(row)] : nullptr;
}

}  // namespace kestrava
