#pragma once
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

namespace kestrava {

class CopyButton;

// Terminal commands the user is told to run, one a line in a fixed-width
// font: each can be selected with the mouse and has a button that copies it.
class CommandList : public QWidget {
public:
    explicit CommandList(QWidget* parent = nullptr);

    void setCommands(const std::vector<std::string>& commands);
    const std::vector<std::string>& commands() const { return commands_; }
    std::vector<QLabel*> texts() const;
    std::vector<CopyButton*> copyButtons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::string> commands_;
};

}  // namespace kestrava
