#pragma once
#include <QString>
#include <QWidget>
#include <optional>

namespace kestrava {

class TextLabel;

// The upper-cased title of a panel section, with an optional note at its end.
class MenuSectionLabel : public QWidget {
public:
    explicit MenuSectionLabel(const QString& text, std::optional<QString> trailing = std::nullopt,
                              QWidget* parent = nullptr);

    TextLabel* textLabel() const { return text_; }
    // Null without a trailing text.
    TextLabel* trailingLabel() const { return trailing_; }

private:
    TextLabel* text_;
    TextLabel* trailing_ = nullptr;
};

}  // namespace kestrava
