#pragma once
#include <QString>

namespace kestrava {

// Text for a label that wraps, so that a line never breaks inside what reads
// as one word: a hyphen between two letters holds its word together ("Wi-Fi"
// never ends one line with "(Wi-" and starts the next with "Fi)"), and a
// figure keeps its unit ("1,8 ms", "< 1 ms"). What is drawn and its width
// stay the same: an invisible word joiner follows the hyphen, and the space
// before a unit becomes a no-break space.
struct WordJoin {
    WordJoin() = delete;
    static constexpr char16_t joiner = u'\u2060';
    static constexpr char16_t noBreakSpace = u'\u00A0';
    static QString keepWhole(const QString& text);
    // The text as it was given, without what keepWhole added.
    static QString plain(const QString& text);
};

}  // namespace kestrava
