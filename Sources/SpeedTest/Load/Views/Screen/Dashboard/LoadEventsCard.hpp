#pragma once
#include <QFont>
#include <array>
#include <map>
#include <span>
#include <vector>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRunCardsContent.hpp"

class QScrollArea;

namespace kestrava {

class TextLabel;

// The events of a run, newest at the top, each with its time since the
// start; at most 220 points high, scrolling beyond that. Event texts are
// plain, wrapping and selectable.
//
// Rows are made only while they are in view: a row's height is measured
// from its text without making it, so a long run costs the visible rows and
// one new event costs one row.
class LoadEventsCard : public Card {
    Q_OBJECT
public:
    static constexpr int maximumListHeight = 220;
    static constexpr int rowSpacing = 6;

    explicit LoadEventsCard(QWidget* parent = nullptr);

    void setEvents(std::span<const LoadEvent> events);
    // Events listed, made or not.
    std::size_t rowCount() const { return entries_.size(); }
    // The rows made now (those in view), newest first.
    std::vector<QWidget*> builtRows() const;
    // The top of the row at `position` (0: the newest) in the list's content.
    int rowTop(std::size_t position) const;
    QScrollArea* list() const { return scroll_; }
    TextLabel* placeholder() const { return placeholder_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeRow(const LoadRunCardsContent::EventRow& row);
    int textWidth() const;
    int advance(char32_t c) const;
    int measure(const LoadRunCardsContent::EventRow& row) const;
    int builtHeight(QWidget* row) const;
    // Heights for the current width, then the tops, then the rows in view.
    void relayout();
    void placeTops();
    void fillView();
    void fillOnce();
    // The made row of an entry, made now when it is not.
    QWidget* rowFor(std::size_t entry);
    void fitList();

    // Oldest first, as given; shown in the reverse order.
    std::vector<LoadRunCardsContent::EventRow> entries_;
    std::vector<int> heights_;  // per entry, at `measuredWidth_`
    std::vector<int> tops_;     // per position, newest first
    int measuredWidth_ = -1;
    int contentHeight_ = 0;
    std::map<std::size_t, QWidget*> built_;  // by entry index
    QFont textFont_;
    QFont clockFont_;
    mutable std::array<int, 512> advances_;
    bool laying_ = false;
    bool filling_ = false;
    bool refill_ = false;
    TextLabel* placeholder_;
    QScrollArea* scroll_;
    QWidget* column_;
};

}  // namespace kestrava
