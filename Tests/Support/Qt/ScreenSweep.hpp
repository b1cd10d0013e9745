#pragma once
// Looks at a screen the way a person does: at the four window widths we ship
// for, in light and dark, from windows that had their appearance from the start
// and from one switched to dark after it was shown. Writes the pictures and
// fails on what a person would call broken: text cut although its row has room,
// texts drawn over each other, a control outside the window, a page that
// scrolls sideways, or a switched window that does not look like one made dark.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class QWidget;

namespace kestrava::test {

inline constexpr std::array<int, 4> kSweepWidths{480, 720, 1100, 1400};

struct SweepOptions {
    // The window is never made taller than this (a longer page scrolls).
    int maxHeight = 3000;
    // Object names of widgets (or of an ancestor) that are drawn over others on purpose.
    QStringList overlapAllowed;
    // Object names of labels (or of an ancestor) that are cut on purpose (a path, a long name with a tooltip).
    QStringList truncationAllowed;
    // Widths to look at; the four above unless set.
    std::vector<int> widths;
    // Runs on the screen once it is shown and laid out, before each picture (fill a model, open a section).
    std::function<void(QWidget& screen)> prepare;
    // Compares the window switched to dark with one made dark (colours kept from construction show here).
    bool compareSwitched = true;
    // Share of pixels that may differ between those two (a caret, a clock).
    double switchedTolerance = 0.002;
};

// Faults of a shown, laid-out window, one line each naming the widget.
QStringList layoutFaults(QWidget& window, const SweepOptions& options = {});

// Makes the screen with `make(parent)` in a plain window at each width and
// appearance, writes <folder>/<name>-<width>-<light|dark>.png and
// <name>-<width>-switched-dark.png, and adds a test failure for each fault.
void sweepScreen(const QString& folder, const QString& name, const std::function<QWidget*(QWidget* parent)>& make,
                 const SweepOptions& options = {});

}  // namespace kestrava::test
