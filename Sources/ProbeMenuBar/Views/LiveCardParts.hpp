#pragma once
#include <initializer_list>
#include <optional>
#include <string>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace kestrava {

class TextLabel;

namespace detail {

// The pieces the live test card and the load card share, so the two cards
// keep one frame: the stack, the title row, the caption lines at the right of
// the figures and the client's own line at the bottom.
struct LiveCardParts {
    LiveCardParts() = delete;
    // The card's vertical stack, 12-point margins, 8 points apart.
    static QVBoxLayout* stack(QWidget* card);
    // Symbol, name and detail at the left, the peer's selectable address at
    // the right; returns that address label.
    static QLabel* addTitleRow(QVBoxLayout* stack, std::initializer_list<QWidget*> leading, QWidget* card);
    // Secondary caption lines, right-aligned one under another.
    static void addSideLines(QHBoxLayout* row, std::initializer_list<TextLabel*> lines);
    // The client's self-description, tertiary caption on one line.
    static TextLabel* addClientLine(QVBoxLayout* stack, QWidget* card);
    // The client's own words: shown as plain text, hidden when it sent none.
    static void showClient(TextLabel* line, const std::optional<std::string>& client);
};

}  // namespace detail

}  // namespace kestrava
