#pragma once
#include <QString>

namespace kestrava {

// Text for a label that wraps: a hyphen between two letters holds its word
// together ("Wi-Fi" never ends one line with "(Wi-" and starts the next with
// "Fi)"). An invisible word joiner follows the hyphen; what is drawn and its
// width stay the same.
struct WordJoin {
    WordJoin() = delete;
    static constexpr char16_t joiner = u'\u2060';
    static QString keepWhole(const QString& text);
    // The text without the joiners, as it was given.
    static QString plain(const QString& text);
};

}  // namespace kestrava
