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
    // Calls f with each line, without its '\n'; no call for the empty text or
    // after a final line end.
    template <typename F>
    static void forEachLine(std::string_view text, F f) {
        while (!text.empty()) {
            auto end = text.find('\n');
            f(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
};

}  // namespace kestrava
