#include "SpeedTest/Views/History/InterfaceComparisonCard.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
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

TextLabel* cell(const QString& text, bool trailing) {
    auto* label = new TextLabel(text);
    label->setLabelFont(Typography::font(TextStyle::callout));
    label->setTabularDigits(true);
    label->setMaxLines(1);
    label->setAlignment((trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return label;
}

// The interface's name with the symbol of its kind before it.
QWidget* interfaceCell(const InterfaceComparison::Row& row) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* symbol = new SymbolView(std::string(InterfaceKinds::systemImage(row.interface.kind)), 13);
    symbol->setTone(TextLabel::Tone::secondary);
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    line->addWidget(cell(QString::fromStdString(HistoryFilter::interfaceLabel(row.interface)), false), 1);
    return box;
}

}  // namespace

InterfaceComparisonCard::InterfaceComparisonCard(const std::vector<InterfaceComparison::Row>& rows,
                                                 SpeedTestResult::Date now, QWidget* parent)
    : Card(QStringLiteral("Por interface"), std::string("square.split.2x1"), 16,
           caption(QStringLiteral("média dos últimos 10 testes de cada uma")), parent) {
    wide_ = new QWidget;
    grid_ = new QGridLayout(wide_);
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

    // Below the width the grid needs, each interface gets a block of its own:
    // its name and kind on one line, its figures under their titles below.
    narrow_ = new QWidget;
    auto* blocks = new QVBoxLayout(narrow_);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(14);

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
        auto style = [&](TextLabel* label, int c) {
            if (c == 1 || c == 6) label->setTone(TextLabel::Tone::secondary);
            if (c == 2) label->setTint(DS::Metric::download);
            if (c == 3) label->setTint(DS::Metric::upload);
            return label;
        };
        grid_->addWidget(interfaceCell(row), r, 0);
        for (int c = 1; c < cells.size(); ++c) grid_->addWidget(style(cell(cells[c], trailing(c)), c), r, c);
        ++r;

        auto* block = new QWidget;
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(interfaceCell(row), 1);
        head->addWidget(style(cell(cells[1], true), 1), 0);
        stack->addLayout(head);
        auto* figures = new QGridLayout;
        figures->setHorizontalSpacing(16);
        figures->setVerticalSpacing(2);
        for (int c = 2; c < cells.size(); ++c) {
            const int slot = c - 2;
            const int at = slot < 3 ? 0 : 2;
            figures->addWidget(caption(titles[c]), at, slot % 3);
            figures->addWidget(style(cell(cells[c], false), c), at + 1, slot % 3);
        }
        for (int c = 0; c < 3; ++c) figures->setColumnStretch(c, 1);
        stack->addLayout(figures);
        blocks->addWidget(block);
    }
    grid_->setColumnStretch(0, 1);
    addContent(wide_);
    addContent(narrow_);
    narrow_->hide();
}

void InterfaceComparisonCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    placeRows();
}

void InterfaceComparisonCard::placeRows() {
    // The grid's own wish, whichever form shows now.
    const int needed = wide_->sizeHint().width();
    const int room = width() - 2 * 16;
    const bool stacked = room < needed;
    if (stacked == narrow_->isVisible()) return;
    wide_->setVisible(!stacked);
    narrow_->setVisible(stacked);
}

bool InterfaceComparisonCard::isStacked() const { return narrow_->isVisibleTo(this); }

int InterfaceComparisonCard::rowCount() const { return grid_->rowCount() - 1; }

QString InterfaceComparisonCard::cellText(int row, int column) const {
    // Row 0 is the header; the divider takes grid row 1.
    auto* item = grid_->itemAtPosition(row == 0 ? 0 : row + 1, column);
    QWidget* widget = item ? item->widget() : nullptr;
    auto* label = qobject_cast<TextLabel*>(widget);
    if (!label && widget) label = widget->findChild<TextLabel*>();
    return label ? label->text() : QString();
}

}  // namespace kestrava
