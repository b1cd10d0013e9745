#include "SpeedTest/Load/Views/Screen/Dashboard/LoadFailuresCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadPlainTip.hpp"

namespace kestrava {

namespace {

bool sameRows(const std::vector<LoadRunCardsContent::FailureRow>& a,
              const std::vector<LoadRunCardsContent::FailureRow>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.title == y.title && x.count == y.count && x.local == y.local;
    });
}

}  // namespace

LoadFailuresCard::LoadFailuresCard(QWidget* parent)
    : Card(QStringLiteral("Falhas por tipo"), std::string("list.bullet.rectangle"), 16, nullptr, parent) {
    setObjectName(QStringLiteral("loadFailuresCard"));
    setFailures({});
}

void LoadFailuresCard::setFailures(const load::LoadFailureCounts& failures) {
    auto rows = LoadRunCardsContent::failureRows(failures);
    if (built_ && sameRows(rows, rows_)) return;
    rows_ = std::move(rows);
    built_ = true;
    rebuild();
}

void LoadFailuresCard::rebuild() {
    delete body_;
    rowWidgets_.clear();
    body_ = new QWidget(this);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    const QFont callout = Typography::font(TextStyle::callout);
    if (rows_.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        const QColor excellent = Theme::mark(QualityStyle::color(Quality::excellent));
        auto* symbol = new SymbolView("checkmark.circle", callout.pixelSize(), body_);
        symbol->setColor(excellent);
        auto* text = new TextLabel(QString(LoadRunCardsContent::noFailuresText.data()), body_);
        text->setObjectName(QStringLiteral("noFailures"));
        text->setLabelFont(callout);
        text->setColor(excellent);
        text->setMaxLines(0);
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        stack->addLayout(row);
    } else {
        const QColor critical = Theme::mark(QualityStyle::color(Quality::critical));
        for (const auto& r : rows_) {
            auto* line = new QWidget(body_);
            line->setObjectName(QStringLiteral("failureRow"));
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(6);
            auto* symbol = new SymbolView(std::string(r.symbol), callout.pixelSize(), line);
            symbol->setFixedWidth(18);
            if (r.local)
                symbol->setTone(TextLabel::Tone::secondary);
            else
                symbol->setColor(critical);
            auto* title = new TextLabel(QString::fromStdString(r.title), line);
            title->setLabelFont(callout);
            title->setMaxLines(0);
            auto* count = new TextLabel(QString::fromStdString(r.count), line);
            count->setLabelFont(callout);
            count->setTabularDigits(true);
            count->setTone(TextLabel::Tone::secondary);
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(symbol, 0, Qt::AlignTop);
            h->addWidget(title, 1);
            h->addSpacing(8);
            h->addWidget(count, 0, Qt::AlignTop);
            line->setToolTip(LoadPlainTip::of(QString::fromStdString(r.meaning)));
            line->setAccessibleName(QString::fromStdString(r.title) + QStringLiteral(": ") +
                                    QString::fromStdString(r.count));
            stack->addWidget(line);
            rowWidgets_.push_back(line);
        }
        auto* hint = new TextLabel(QString(LoadRunCardsContent::failuresHint.data()), body_);
        hint->setObjectName(QStringLiteral("failuresHint"));
        hint->setLabelFont(Typography::font(TextStyle::caption2));
        hint->setTone(TextLabel::Tone::tertiary);
        hint->setMaxLines(0);
        stack->addWidget(hint);
    }
    addContent(body_);
    body_->show();
}

}  // namespace kestrava
