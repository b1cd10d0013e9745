#pragma once
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace kestrava {

// Asks the user where to save a file, without blocking the screen.
class SaveDialog {
public:
    struct Request {
        QString title;
        QString message;
        QString suggestedName;
        QString nameFilter;  // "Texto CSV (*.csv)"
        // Added to a name typed without one.
        QString defaultSuffix = QStringLiteral("csv");
    };
    // nullopt: cancelled.
    using Answer = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~SaveDialog() = default;
    // `answer` runs on the main thread at most once.
    virtual void ask(QWidget* parent, const Request& request, Answer answer) = 0;
};

}  // namespace kestrava
