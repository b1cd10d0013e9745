#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"

#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/Speed/ComparisonRow.hpp"
#include "SpeedTest/Views/Speed/Logic/ResultWarnings.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedNarrative.hpp"
#include "SpeedTest/Views/Speed/WordJoin.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>

namespace kestrava {

namespace {

QWidget* accessoryFor(const SpeedTestResult& result, bool isFromHistory) {
    const auto text =
        isFromHistory ? Fmt::relative(result.date(), std::chrono::system_clock::now()) : Fmt::dateTime(result.date());
    auto* label = new TextLabel(QString::fromStdString(text));
    label->setLabelFont(Typography::font(TextStyle::caption));
    label->setTone(TextLabel::Tone::secondary);
    return label;
}

}  // namespace

SpeedSummaryCard::SpeedSummaryCard(const SpeedTestResult& result, const std::optional<SpeedTestResult>& previous,
                                   bool isFromHistory, QWidget* parent)
    : Card(isFromHistory ? QStringLiteral("Último teste") : QStringLiteral("Resultado"), std::string("text.bubble"), 16,
           accessoryFor(result, isFromHistory), parent) {
    summary_ =
        detail::SelectableText::make(WordJoin::keepWhole(QString::fromStdString(SpeedNarrative::summary(result))),
                                     Typography::font(TextStyle::title3), this);
    summary_->setWordWrap(true);
    summary_->setForegroundRole(QPalette::WindowText);
    summary_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A wrapping label's own minimum guesses a narrow width and asks for too
    // many lines; with a set minimum the layout asks it for its height at the
    // width it gets.
    summary_->setMinimumSize(1, 1);
    summary_->setObjectName(QStringLiteral("summary"));
    addContent(summary_);
    if (previous) {
        comparison_ = new ComparisonRow(result, *previous, this);
        addContent(comparison_);
    }
    if (const auto warnings = ResultWarnings::listed(result); !warnings.empty()) {
        auto* list = new QWidget(this);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (const auto& warning : warnings) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* symbol = new SymbolView("exclamationmark.triangle", 12, list);
            symbol->setTone(TextLabel::Tone::secondary);
            row->addWidget(symbol, 0, Qt::AlignTop);
            auto* text = new TextLabel(WordJoin::keepWhole(QString::fromStdString(warning)), list);
            text->setLabelFont(Typography::font(TextStyle::caption));
            text->setTone(TextLabel::Tone::secondary);
            text->setMaxLines(0);
            row->addWidget(text, 1);
            column->addLayout(row);
            ++warnings_;
        }
        addContent(list);
    }
}

}  // namespace kestrava
