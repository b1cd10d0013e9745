#pragma once
#include <vector>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRunCardsContent.hpp"

class QScrollArea;
class QVBoxLayout;

namespace kestrava {

class TextLabel;

// The events of a run, newest at the top, each with its time since the
// start; at most 220 points high, scrolling beyond that. Event texts are
// plain, wrapping and selectable.
class LoadEventsCard : public Card {
    Q_OBJECT
public:
    static constexpr int maximumListHeight = 220;

    explicit LoadEventsCard(QWidget* parent = nullptr);

    void setEvents(std::span<const LoadEvent> events);
    // Row widgets, newest first.
    const std::vector<QWidget*>& rowWidgets() const { return rows_; }
    QScrollArea* list() const { return scroll_; }
    TextLabel* placeholder() const { return placeholder_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeRow(const LoadRunCardsContent::EventRow& row);
    void fitList();

    std::vector<Uuid> ids_;  // oldest first, as given
    std::vector<QWidget*> rows_;
    TextLabel* placeholder_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* stack_;
};

}  // namespace kestrava
