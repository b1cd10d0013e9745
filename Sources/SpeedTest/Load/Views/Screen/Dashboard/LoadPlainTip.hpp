#pragma once
#include <QString>

namespace kestrava {

// Tooltips of outside text: Qt reads a tooltip that looks like markup as
// markup, so the text is always handed over escaped.
struct LoadPlainTip {
    LoadPlainTip() = delete;
    // Empty for empty text.
    static QString of(const QString& text);
};

}  // namespace kestrava
