#pragma once
#include <QString>
#include <string>

class QWidget;

namespace kestrava {

// Tooltips of outside text (names, addresses, messages): escaped, so that Qt
// never reads them as markup.
struct PlainTooltip {
    PlainTooltip() = delete;
    static QString of(const QString& text);
    static void set(QWidget& widget, const std::string& text);
};

}  // namespace kestrava
