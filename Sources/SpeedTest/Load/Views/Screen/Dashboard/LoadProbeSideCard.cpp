#include "SpeedTest/Load/Views/Screen/Dashboard/LoadProbeSideCard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

LoadProbeSideCard::LoadProbeSideCard(QWidget* parent)
    : Card(QStringLiteral("No Probe"), std::string("server.rack"), 16, nullptr, parent) {
    setObjectName(QStringLiteral("loadProbeSideCard"));
    set(std::nullopt, std::nullopt, std::nullopt);
}

void LoadProbeSideCard::set(const std::optional<ProbeLoadCounters>& counters,
                            const std::optional<ProbeLoadResult>& result, std::optional<std::int64_t> localActive) {
    auto content = LoadProbeSideContent::make(counters, result, localActive);
    if (built_ && content.showsHint == content_.showsHint && content.rows == content_.rows &&
        content.warning == content_.warning)
        return;
    content_ = std::move(content);
    built_ = true;
    rebuild();
}

void LoadProbeSideCard::rebuild() {
    delete body_;
    rowLabels_.clear();
    hint_ = nullptr;
    warning_ = nullptr;
    body_ = new QWidget(this);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    const QFont callout = Typography::font(TextStyle::callout);
    if (content_.showsHint) {
        hint_ = new TextLabel(QString(LoadProbeSideContent::hintText.data()), body_);
        hint_->setLabelFont(callout);
        hint_->setTone(TextLabel::Tone::secondary);
        hint_->setMaxLines(0);
        stack->addWidget(hint_);
    } else {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(4);
        int r = 0;
        for (const auto& [label, value] : content_.rows) {
            auto* l = new TextLabel(QString::fromStdString(label), body_);
            l->setLabelFont(callout);
            l->setTone(TextLabel::Tone::secondary);
            auto* v = new TextLabel(QString::fromStdString(value), body_);
            v->setLabelFont(callout);
            v->setTabularDigits(true);
            // The largest counts are 25 characters: they may shrink a little, then elide.
            v->setMinimumScaleFactor(0.8);
            v->setToolTip(QString::fromStdString(value));
            grid->addWidget(l, r, 0);
            grid->addWidget(v, r, 1);
            rowLabels_.emplace_back(l, v);
            ++r;
        }
        grid->setColumnStretch(1, 1);
        stack->addLayout(grid);
        if (content_.warning) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 4, 0, 0);
            row->setSpacing(6);
            const QColor poor = Theme::mark(QualityStyle::color(Quality::poor));
            const QFont caption = Typography::font(TextStyle::caption);
            auto* symbol = new SymbolView("exclamationmark.triangle.fill", caption.pixelSize(), body_);
            symbol->setColor(poor);
            warning_ = new TextLabel(QString::fromStdString(*content_.warning), body_);
            warning_->setLabelFont(caption);
            warning_->setQuality(Quality::poor);
            warning_->setMaxLines(0);
            row->addWidget(symbol, 0, Qt::AlignTop);
            row->addWidget(warning_, 1);
            stack->addLayout(row);
        }
    }
    addContent(body_);
    body_->show();
}

}  // namespace kestrava
