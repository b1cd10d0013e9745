#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Whole-file writes that a crash can never leave half done: the bytes go to a
// temporary file beside the target, are flushed to disk, then renamed over it.
struct AtomicFile {
    // Creates the parent folders. Throws std::system_error on failure; the old
    // file is then untouched.
    static void write(const std::filesystem::path& path, std::string_view bytes);

    // The whole file, or nullopt when it does not exist or cannot be read.
    static std::optional<std::string> read(const std::filesystem::path& path);

    // Copies a file aside as "<name>.bad", or "<name>.bad.1", ".bad.2", ...
    // when an earlier one is there, so no set-aside file is overwritten; an
    // earlier copy with the same bytes is reused instead of adding another.
    // Returns the path used, or nullopt when the copy failed.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path);
};

}  // namespace kestrava
