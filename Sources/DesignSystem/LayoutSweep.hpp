#pragma once

class QLayout;
class QWidget;

namespace kestrava::detail {

// Takes views out of a section that is drawn anew. A view may be taken out
// from inside its own button's action (a retry that changes the state at
// once), so it leaves the tree now and is deleted once the event loop is
// back, never under its own feet.
struct LayoutSweep {
    LayoutSweep() = delete;
    static void retire(QWidget* widget);
    // Retires every widget of the layout and drops its nested layouts.
    static void clear(QLayout* layout);
};

}  // namespace kestrava::detail
