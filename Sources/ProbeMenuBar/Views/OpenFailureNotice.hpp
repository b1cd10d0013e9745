#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrava {

class CommandList;
class InlineNotice;

// The place of the notice about something that could not be opened: empty
// until the model reports one, then a short warning with a "Fechar" button.
class OpenFailureNotice : public QWidget {
public:
    using Failure = std::optional<std::pair<std::string, std::string>>;

    OpenFailureNotice(std::function<void()> dismiss, QWidget* parent);
    void present(const Failure& failure, const std::vector<std::string>& commands = {});
    InlineNotice* notice() const { return notice_; }
    CommandList* commandList() const { return commands_; }

private:
    std::function<void()> dismiss_;
    Failure shown_;
    CommandList* commands_;
    InlineNotice* notice_ = nullptr;
};

}  // namespace kestrava
