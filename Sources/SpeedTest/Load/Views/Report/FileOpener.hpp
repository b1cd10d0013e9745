#pragma once
#include <filesystem>

namespace kestrava {

// Opens a saved file in the desktop's default application for it.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Returns at once; the opening happens off the main thread.
    virtual void open(const std::filesystem::path& file) = 0;
};

}  // namespace kestrava
