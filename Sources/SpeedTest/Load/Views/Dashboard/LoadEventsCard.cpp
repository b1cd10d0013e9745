#include "SpeedTest/Load/Views/Dashboard/LoadEventsCard.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"

namespace kestrava {

namespace {

void colour(SymbolView& symbol, LoadEvent::Kind kind) {
    switch (kind) {
    case LoadEvent::Kind::step: symbol.setColor(Theme::toQColor(FeatureCatalog::tint(Feature::load))); return;
    case LoadEvent::Kind::stable: symbol.setColor(Theme::toQColor(QualityStyle::color(Quality::excellent))); return;
    case LoadEvent::Kind::warning: symbol.setColor(Theme::toQColor(QualityStyle::color(Quality::poor))); return;
    case LoadEvent::Kind::breach: symbol.setColor(Theme::toQColor(QualityStyle::color(Quality::critical))); return;
    case LoadEvent::Kind::info: break;
    }
    symbol.setTone(TextLabel::Tone::secondary);
}

}  // namespace

LoadEventsCard::LoadEventsCard(QWidget* parent)
    : Card(QStringLiteral("Eventos"), std::string("list.bullet.clipboard"), 16, nullptr, parent) {
    setObjectName(QStringLiteral("loadEventsCard"));
    placeholder_ = new TextLabel(QString(LoadRunCardsContent::noEventsText.data()), this);
    placeholder_->setLabelFont(Typography::font(TextStyle::callout));
    placeholder_->setTone(TextLabel::Tone::secondary);
    placeholder_->setMaxLines(0);
    addContent(placeholder_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("eventsList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    column_->setAutoFillBackground(false);
    stack_ = new QVBoxLayout(column_);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(6);
    stack_->addStretch(1);
    scroll_->setWidget(column_);
    // The list lies on the card: no fill of its own.
    column_->setAutoFillBackground(false);
    addContent(scroll_);
    scroll_->hide();
}

QWidget* LoadEventsCard::makeRow(const LoadRunCardsContent::EventRow& e) {
    auto* row = new QWidget(column_);
    row->setObjectName(QStringLiteral("eventRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* clock = new TextLabel(QString::fromStdString(e.clock), row);
    clock->setLabelFont(Typography::font(TextStyle::caption));
    clock->setTabularDigits(true);
    clock->setTone(TextLabel::Tone::tertiary);
    clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    clock->setFixedWidth(52);
    const QFont callout = Typography::font(TextStyle::callout);
    auto* symbol = new SymbolView(std::string(e.symbol), callout.pixelSize(), row);
    symbol->setFixedWidth(16);
    colour(*symbol, e.kind);
    auto* text = new LoadViewText(QString::fromStdString(e.text), TextStyle::callout, QFont::Normal, row);
    text->setObjectName(QStringLiteral("eventText"));
    h->addWidget(clock, 0, Qt::AlignTop);
    h->addWidget(symbol, 0, Qt::AlignTop);
    h->addWidget(text, 1);
    return row;
}

void LoadEventsCard::setEvents(std::span<const LoadEvent> events) {
    // Events only ever arrive at the end: keep the rows already made and put
    // the new ones on top; anything else starts the list again.
    const bool extends =
        ids_.size() <= events.size() && std::equal(ids_.begin(), ids_.end(), events.begin(),
                                                   [](const Uuid& id, const LoadEvent& e) { return id == e.id; });
    if (extends && ids_.size() == events.size()) return;
    std::size_t from = ids_.size();
    if (!extends) {
        for (auto* r : rows_) delete r;
        rows_.clear();
        ids_.clear();
        from = 0;
    }
    const auto fresh = LoadRunCardsContent::eventRows(events.subspan(from));
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        auto* row = makeRow(*it);
        stack_->insertWidget(0, row);
        // Shown now, not at the next turn of the loop, so the list's height counts it.
        row->show();
        rows_.insert(rows_.begin(), row);
    }
    for (std::size_t i = from; i < events.size(); ++i) ids_.push_back(events[i].id);
    placeholder_->setVisible(rows_.empty());
    scroll_->setVisible(!rows_.empty());
    fitList();
}

void LoadEventsCard::fitList() {
    if (rows_.empty()) return;
    const int w = std::max(1, scroll_->viewport()->width());
    const int wanted = column_->layout()->hasHeightForWidth() ? column_->layout()->totalHeightForWidth(w)
                                                              : column_->sizeHint().height();
    const int h = std::min(maximumListHeight, wanted);
    if (scroll_->height() != h) scroll_->setFixedHeight(h);
}

void LoadEventsCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    fitList();
}

}  // namespace kestrava
