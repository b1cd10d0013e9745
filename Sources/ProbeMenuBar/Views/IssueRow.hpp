#pragma once
#include "ProbeMenuBar/Model/ProbeAppIssue.hpp"

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <functional>

class QPushButton;

namespace kestrava {

class CommandList;
class SymbolView;
class TextLabel;

// One thing to fix, tinted by its severity, with the button that helps
// (shown only when the issue has both a button title and an action).
class IssueRow : public QWidget {
public:
    using Perform = std::function<void(ProbeAppIssue::Action)>;

    IssueRow(const ProbeAppIssue& issue, Perform perform, QWidget* parent = nullptr);

    const ProbeAppIssue& issue() const { return issue_; }
    static const char* symbolName(ProbeAppIssue::Severity severity) noexcept;
    static QColor color(ProbeAppIssue::Severity severity, const QPalette& palette);

    SymbolView* symbol() const { return symbol_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* messageLabel() const { return message_; }
    // Null without a button.
    QPushButton* actionButton() const { return button_; }
    // Null without commands.
    CommandList* commandList() const { return commands_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    ProbeAppIssue issue_;
    Perform perform_;
    SymbolView* symbol_ = nullptr;
    TextLabel* title_;
    TextLabel* message_;
    QPushButton* button_ = nullptr;
    CommandList* commands_ = nullptr;
};

}  // namespace kestrava
