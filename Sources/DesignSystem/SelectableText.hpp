#pragma once
#include <QFont>
#include <QLabel>
#include <QString>

namespace kestrava::detail {

// A plain-text label whose text the mouse can select: the client addresses of
// the cards. Never read as markup.
struct SelectableText {
    SelectableText() = delete;
    static QLabel* make(const QString& text, const QFont& font, QWidget* parent);
};

}  // namespace kestrava::detail
