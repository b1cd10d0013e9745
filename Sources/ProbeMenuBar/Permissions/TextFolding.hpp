#pragma once
#include <string>
#include <string_view>

namespace kestrava::detail {

// Case- and accent-blind matching of the Portuguese and English texts that
// system tools print: "Desativado", "DESATIVADO" and "desativado" all fold to
// "desativado", "não essenciais" to "nao essenciais".
struct TextFolding {
    TextFolding() = delete;

    // Lower case, Latin accents dropped (UTF-8 in, ASCII where it can be).
    // Bytes that are not UTF-8 stay as they are and match nothing.
    static std::string fold(std::string_view text);
    // The folded phrase occurs in the folded text.
    static bool contains(std::string_view text, std::string_view phrase);
    // As contains(), for the first phrase of the list that occurs.
    template <typename List>
    static bool containsAny(std::string_view text, const List& phrases) {
        std::string folded = fold(text);
        for (std::string_view p : phrases)
            if (folded.find(fold(p)) != std::string::npos) return true;
        return false;
    }
    // Replaces bytes that are not UTF-8 with U+FFFD.
    static std::string validUTF8(std::string_view bytes);
    // Spaces, tabs and line ends cut at both ends.
    static std::string_view trimmed(std::string_view text);
};

}  // namespace kestrava::detail
