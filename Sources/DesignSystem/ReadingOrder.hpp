#pragma once
#include <QWidget>
#include <vector>

namespace kestrava {

// Tab goes through a view in reading order: top to bottom through its
// stacks, left to right along its rows, also for rows a redraw rebuilt
// (a new widget would otherwise join the end of the chain), and into the
// content of scroll areas.
struct ReadingOrder {
    ReadingOrder() = delete;

    // The widgets under root that take focus from Tab, in layout order.
    static std::vector<QWidget*> focusable(QWidget& root);
    // Sets the Tab chain to that order; returns it.
    static std::vector<QWidget*> apply(QWidget& root);
};

}  // namespace kestrava
