#pragma once
#include <QColor>
#include <QPushButton>
#include <QString>

namespace kestrava {

// The buttons of the panel and the assistant: our own titles (an "&" stays
// an "&"), an optional symbol, the callout font.
struct PanelButton {
    PanelButton() = delete;
    enum class Style { bordered, prominent, link };
    static QPushButton* make(const QString& title, const char* symbol, Style style, QWidget* parent);
    static QString escaped(const QString& title);
};

}  // namespace kestrava
