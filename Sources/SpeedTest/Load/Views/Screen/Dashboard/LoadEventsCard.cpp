#include "SpeedTest/Load/Views/Screen/Dashboard/LoadEventsCard.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"

namespace kestrava {

namespace {

constexpr int clockWidth = 52;
constexpr int symbolWidth = 16;
constexpr int gap = 8;
constexpr int textLeft = clockWidth + gap + symbolWidth + gap;

void colour(SymbolView& symbol, LoadEvent::Kind kind) {
    switch (kind) {
    case LoadEvent::Kind::step: symbol.setColor(Theme::mark(FeatureCatalog::tint(Feature::load))); return;
    case LoadEvent::Kind::stable: symbol.setColor(Theme::mark(QualityStyle::color(Quality::excellent))); return;
    case LoadEvent::Kind::warning: symbol.setColor(Theme::mark(QualityStyle::color(Quality::poor))); return;
    case LoadEvent::Kind::breach: symbol.setColor(Theme::mark(QualityStyle::color(Quality::critical))); return;
    case LoadEvent::Kind::info: break;
    }
    symbol.setTone(TextLabel::Tone::secondary);
}

}  // namespace

LoadEventsCard::LoadEventsCard(QWidget* parent)
    : Card(QStringLiteral("Eventos"), std::string("list.bullet.clipboard"), 16, nullptr, parent),
      textFont_(Typography::font(TextStyle::callout)),
      clockFont_(Typography::font(TextStyle::caption)) {
    advances_.fill(-1);
    setObjectName(QStringLiteral("loadEventsCard"));
    placeholder_ = new TextLabel(QString(LoadRunCardsContent::noEventsText.data()), this);
    placeholder_->setLabelFont(Typography::font(TextStyle::callout));
    placeholder_->setTone(TextLabel::Tone::secondary);
    placeholder_->setMaxLines(0);
    addContent(placeholder_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("eventsList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content is sized here, to the rows' measured heights.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    scroll_->setWidget(column_);
    // The list lies on the card: no fill of its own (setWidget turns it on).
    column_->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillView(); });
    addContent(scroll_);
    scroll_->hide();
}

QWidget* LoadEventsCard::makeRow(const LoadRunCardsContent::EventRow& e) {
    auto* row = new QWidget(column_);
    row->setObjectName(QStringLiteral("eventRow"));
    auto* clock = new TextLabel(QString::fromStdString(e.clock), row);
    clock->setObjectName(QStringLiteral("eventClock"));
    clock->setLabelFont(clockFont_);
    clock->setTabularDigits(true);
    clock->setTone(TextLabel::Tone::tertiary);
    clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* symbol = new SymbolView(std::string(e.symbol), textFont_.pixelSize(), row);
    symbol->setObjectName(QStringLiteral("eventSymbol"));
    colour(*symbol, e.kind);
    auto* text = new LoadViewText(QString::fromStdString(e.text), TextStyle::callout, QFont::Normal, row);
    text->setObjectName(QStringLiteral("eventText"));
    return row;
}

int LoadEventsCard::textWidth() const {
    // The scroll bar's room is kept whether it shows or not: its coming and
    // going must not wrap every row anew, which could make it come and go again.
    const int room = scroll_->width() - 2 * scroll_->frameWidth() - scroll_->verticalScrollBar()->sizeHint().width();
    return std::max(1, room - clockWidth - symbolWidth - 2 * gap);
}

int LoadEventsCard::advance(char32_t c) const {
    if (c < advances_.size()) {
        int& a = advances_[c];
        if (a < 0) a = QFontMetrics(textFont_).horizontalAdvance(QChar(c));
        return a;
    }
    return QFontMetrics(textFont_).horizontalAdvance(QString::fromUcs4(&c, 1));
}

int LoadEventsCard::measure(const LoadRunCardsContent::EventRow& e) const {
    // Lines by words, from the advances of single characters: no shaping of
    // whole texts for rows that may never be seen. A row in view is measured
    // again by its own label (see fillView).
    const int w = textWidth();
    const int space = advance(U' ');
    int lines = 1;
    int x = 0;
    int word = 0;
    bool inWord = false;
    auto endWord = [&] {
        if (!inWord) return;
        if (x > 0 && x + space + word > w) {
            ++lines;
            x = word;
        } else {
            x += (x > 0 ? space : 0) + word;
        }
        // A word wider than the line is broken where it runs out.
        while (x > w) {
            ++lines;
            x -= w;
        }
        word = 0;
        inWord = false;
    };
    const QString text = QString::fromStdString(e.text);
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            endWord();
            ++lines;
            x = 0;
        } else if (c == U' ' || c == U'\t') {
            endWord();
        } else {
            word += advance(c);
            inWord = true;
        }
    }
    endWord();
    const QFontMetrics fm(textFont_);
    const int textHeight = fm.height() + (lines - 1) * fm.lineSpacing();
    return std::max({textHeight, QFontMetrics(clockFont_).height(), textFont_.pixelSize()});
}

int LoadEventsCard::builtHeight(QWidget* row) const {
    auto* text = row->findChild<QWidget*>(QStringLiteral("eventText"));
    auto* clock = row->findChild<TextLabel*>(QStringLiteral("eventClock"));
    const int w = textWidth();
    return std::max({text->heightForWidth(w), clock->sizeHint().height(), textFont_.pixelSize()});
}

std::vector<QWidget*> LoadEventsCard::builtRows() const {
    std::vector<QWidget*> rows;
    for (auto it = built_.rbegin(); it != built_.rend(); ++it) rows.push_back(it->second);
    return rows;
}

int LoadEventsCard::rowTop(std::size_t position) const { return position < tops_.size() ? tops_[position] : -1; }

void LoadEventsCard::setEvents(std::span<const LoadEvent> events) {
    // Events only ever arrive at the end: keep what is known of the rows
    // already listed and measure only the new ones; anything else, another
    // run's list above all, starts the list again.
    const bool extends = entries_.size() <= events.size() &&
                         std::equal(entries_.begin(), entries_.end(), events.begin(), &LoadRunCardsContent::shows);
    if (extends && entries_.size() == events.size()) return;
    std::size_t from = entries_.size();
    if (!extends) {
        for (auto& [index, row] : built_) delete row;
        built_.clear();
        entries_.clear();
        heights_.clear();
        from = 0;
    }
    auto fresh = LoadRunCardsContent::eventRows(events.subspan(from));
    entries_.reserve(events.size());
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        entries_.push_back(std::move(*it));
        heights_.push_back(measuredWidth_ == textWidth() ? measure(entries_.back()) : -1);
    }
    placeholder_->setVisible(entries_.empty());
    scroll_->setVisible(!entries_.empty());
    relayout();
}

void LoadEventsCard::relayout() {
    if (laying_) return;
    laying_ = true;
    const int w = textWidth();
    if (w != measuredWidth_) {
        measuredWidth_ = w;
        for (std::size_t i = 0; i < entries_.size(); ++i) heights_[i] = -1;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (heights_[i] < 0) heights_[i] = measure(entries_[i]);
    placeTops();
    fitList();
    fillView();
    laying_ = false;
}

void LoadEventsCard::placeTops() {
    const std::size_t n = entries_.size();
    tops_.resize(n);
    int y = 0;
    for (std::size_t p = 0; p < n; ++p) {
        tops_[p] = y;
        y += heights_[n - 1 - p] + (p + 1 < n ? rowSpacing : 0);
    }
    contentHeight_ = y;
    column_->resize(scroll_->viewport()->width(), std::max(1, contentHeight_));
}

void LoadEventsCard::fillView() {
    // Sizing the list moves its scroll bar and resizes its viewport, and both
    // come back here: the pass in progress finishes first, then the view is
    // filled again for where the list ended up.
    if (filling_) {
        refill_ = true;
        return;
    }
    filling_ = true;
    // Each pass makes the rows it finds exact; the next finds fewer to move.
    for (int pass = 0; pass < 8; ++pass) {
        refill_ = false;
        fillOnce();
        if (!refill_) break;
    }
    filling_ = false;
}

void LoadEventsCard::fillOnce() {
    const std::size_t n = entries_.size();
    if (n == 0) return;
    const int viewTop = scroll_->verticalScrollBar()->value();
    const int viewBottom = viewTop + std::max(scroll_->viewport()->height(), maximumListHeight);
    // Positions in view: the first whose bottom is below the view's top, up
    // to the last whose top is above its bottom.
    const auto first = static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), viewTop) - tops_.begin());
    const std::size_t begin = first == 0 ? 0 : first - 1;
    std::size_t end = begin;
    while (end < n && tops_[end] < viewBottom) ++end;
    // Entry indices of those positions.
    const std::size_t lowEntry = n - end;
    const std::size_t highEntry = n - 1 - begin;
    for (auto it = built_.begin(); it != built_.end();) {
        if (it->first < lowEntry || it->first > highEntry) {
            delete it->second;
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    bool moved = false;
    for (std::size_t p = begin; p < end; ++p) {
        const std::size_t entry = n - 1 - p;
        QWidget* row = rowFor(entry);
        // A made row knows its exact height; the list follows it when the
        // measure from the text was off.
        const int h = builtHeight(row);
        if (h != heights_[entry]) {
            heights_[entry] = h;
            moved = true;
        }
    }
    if (moved) {
        placeTops();
        fitList();
    }
    const int width = scroll_->viewport()->width();
    const int tw = textWidth();
    const QFontMetrics clockMetrics(clockFont_);
    const QFontMetrics textMetrics(textFont_);
    for (std::size_t p = begin; p < end; ++p) {
        const std::size_t entry = n - 1 - p;
        QWidget* row = rowFor(entry);
        const int h = heights_[entry];
        row->setGeometry(0, tops_[p], width, h);
        // The time on the first line's baseline, the symbol beside that line.
        row->findChild<QWidget*>(QStringLiteral("eventClock"))
            ->setGeometry(0, std::max(0, textMetrics.ascent() - clockMetrics.ascent()), clockWidth,
                          clockMetrics.height());
        row->findChild<QWidget*>(QStringLiteral("eventSymbol"))
            ->setGeometry(clockWidth + gap, 0, symbolWidth, textMetrics.height());
        row->findChild<QWidget*>(QStringLiteral("eventText"))->setGeometry(textLeft, 0, tw, h);
        row->show();
    }
}

QWidget* LoadEventsCard::rowFor(std::size_t entry) {
    auto [it, added] = built_.try_emplace(entry, nullptr);
    if (!it->second) it->second = makeRow(entries_[entry]);
    return it->second;
}

void LoadEventsCard::fitList() {
    if (entries_.empty()) return;
    const int h = std::min(maximumListHeight, std::max(1, contentHeight_));
    if (scroll_->height() != h || scroll_->minimumHeight() != h) scroll_->setFixedHeight(h);
}

bool LoadEventsCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) relayout();
    return Card::eventFilter(watched, event);
}

void LoadEventsCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    relayout();
}

}  // namespace kestrava
