#pragma once
#include <string>
#include <vector>

#include "Platform/Threads/BackgroundJobs.hpp"
#include "SpeedTest/Load/Views/Report/FileOpener.hpp"

namespace kestrava {

// Opens a file with the desktop's opener (xdg-open) on a thread of its own;
// the destructor waits for an opening still under way.
class DesktopFileOpener : public FileOpener {
public:
    explicit DesktopFileOpener(std::vector<std::string> command = {"xdg-open"}) : command_(std::move(command)) {}
    void open(const std::filesystem::path& file) override;

private:
    std::vector<std::string> command_;
    BackgroundJobs jobs_{"file-open"};
};

}  // namespace kestrava
