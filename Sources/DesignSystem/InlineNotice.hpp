#pragma once
#include "DesignSystem/Logic/NoticeKind.hpp"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kestrava {

class SymbolView;
class TextLabel;

// A tinted box with a symbol, a title, an optional message and an optional
// button (shown only when both its title and its action are given).
class InlineNotice : public QWidget {
    Q_OBJECT
public:
    using Kind = NoticeKind;

    InlineNotice(Kind kind, const QString& title, std::optional<QString> message = std::nullopt,
                 std::optional<QString> actionTitle = std::nullopt, std::function<void()> action = {},
                 QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    static QColor color(Kind kind, const QPalette& palette);
    TextLabel* titleLabel() const { return title_; }
    TextLabel* messageLabel() const { return message_; }
    QPushButton* actionButton() const { return button_; }
    SymbolView* symbol() const { return symbol_; }
    // A control that acts on what the notice says, placed under its texts.
    void addAccessory(QWidget* widget);

    // The height its texts take at its width (once it has one).
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    Kind kind_;
    SymbolView* symbol_;
    TextLabel* title_;
    TextLabel* message_ = nullptr;
    QPushButton* button_ = nullptr;
    std::function<void()> action_;
    QVBoxLayout* texts_ = nullptr;
};

}  // namespace kestrava
