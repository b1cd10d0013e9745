#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Small helpers for the one-value files of /proc, /sys and /etc.
struct TextFile {
    TextFile() = delete;
    // The whole file, or nullopt when it cannot be opened or read.
    static std::optional<std::string> read(const std::filesystem::path& path);
    // Blanks, tabs and line ends removed at both ends.
    static std::string_view trim(std::string_view text);
    // The bytes before the first zero byte as UTF-8, invalid sequences replaced by U+FFFD.
    static std::string utf8BeforeZero(std::string_view bytes);
};

}  // namespace kestrava
