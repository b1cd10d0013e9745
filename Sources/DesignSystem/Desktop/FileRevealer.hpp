#pragma once
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Threads/BackgroundJobs.hpp"

namespace kestrava {

// Shows a file in the desktop's file manager: selected through the session
// bus's FileManager1 when a file manager answers there, else its folder opened
// with the desktop's opener. Never blocks the main thread; `done` runs there.
class FileRevealer : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        selected,      // a file manager shows the file selected
        folderOpened,  // the folder was opened instead
        failed,        // neither worked: the caller shows the path
    };

    explicit FileRevealer(QObject* parent = nullptr);
    ~FileRevealer() override;

    // The program that opens a folder, its path appended (tests swap it).
    void setOpenerCommand(std::vector<std::string> command) { opener_ = std::move(command); }

    void reveal(const std::filesystem::path& file, std::function<void(Outcome)> done = {});

    // The text a screen shows when revealing failed.
    static QString failureText(const std::filesystem::path& file);

private:
    void openFolder(const std::filesystem::path& file, std::function<void(Outcome)> done);

    std::vector<std::string> opener_{"xdg-open"};
    BackgroundJobs jobs_{"file-reveal"};
};

}  // namespace kestrava
