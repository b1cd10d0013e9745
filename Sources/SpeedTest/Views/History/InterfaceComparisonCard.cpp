#include "SpeedTest/Views/History/InterfaceComparisonCard.hpp"

#include <QFrame>
#include <QGridLayout>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/History/Logic/HistoryFilter.hpp"

namespace kestrava {

namespace {

TextLabel* caption(const QString& text) {
    auto* label = new TextLabel(text);
    label->setLabelFont(Typography::font(TextStyle::caption));
    label->setTone(TextLabel::Tone::secondary);
    label->setMaxLines(1);
    return label;
}

}  // namespace

InterfaceComparisonCard::InterfaceComparisonCard(const std::vector<InterfaceComparison::Row>& rows,
                                                 SpeedTestResult::Date now, QWidget* parent)
    : Card(QStringLiteral("Por interface"), std::string("square.split.2x1"), 16,
           caption(QStringLiteral("média dos últimos 10 testes de cada uma")), parent) {
    auto* holder = new QWidget;
    grid_ = new QGridLayout(holder);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(8);
    const QStringList titles{"Interface", "Tipo", "Download", "Upload", "Ping", "Testes", "Último"};
    auto trailing = [](int column) { return column >= 2 && column <= 5; };
    for (int c = 0; c < titles.size(); ++c) {
        auto* label = caption(titles[c]);
        label->setLabelFont(Typography::font(TextStyle::caption, QFont::DemiBold));
        label->setAlignment((trailing(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        grid_->addWidget(label, 0, c);
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    grid_->addWidget(line, 1, 0, 1, titles.size());
    int r = 2;
    for (const auto& row : rows) {
        const QStringList cells{
            QString::fromStdString(HistoryFilter::interfaceLabel(row.interface)),
            row.kind == SpeedTestKind::lan ? QStringLiteral("Rede local") : QStringLiteral("Internet"),
            QString::fromStdString(Fmt::speed(row.download)),
            QString::fromStdString(Fmt::speed(row.upload)),
            QString::fromStdString(Fmt::ms(row.ping)),
            QString::number(row.count),
            QString::fromStdString(Fmt::relative(row.last, now))};
        for (int c = 0; c < cells.size(); ++c) {
            auto* label = new TextLabel(cells[c]);
            label->setLabelFont(Typography::font(TextStyle::callout));
            label->setTabularDigits(true);
            label->setMaxLines(1);
            label->setAlignment((trailing(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (c == 1 || c == 6) label->setTone(TextLabel::Tone::secondary);
            if (c == 2) label->setColor(Theme::toQColor(DS::Metric::download));
            if (c == 3) label->setColor(Theme::toQColor(DS::Metric::upload));
            grid_->addWidget(label, r, c);
        }
        ++r;
    }
    grid_->setColumnStretch(0, 1);
    addContent(holder);
}

int InterfaceComparisonCard::rowCount() const { return grid_->rowCount() - 1; }

QString InterfaceComparisonCard::cellText(int row, int column) const {
    // Row 0 is the header; the divider takes grid row 1.
    auto* item = grid_->itemAtPosition(row == 0 ? 0 : row + 1, column);
    auto* label = item ? qobject_cast<TextLabel*>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

}  // namespace kestrava
