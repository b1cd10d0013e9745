#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrava {

// One symbol name of the screens, drawn with a glyph of the Material Icons font
// (Debian fonts-material-design-icons-iconfont). `materialName` is the glyph's
// name in that font's codepoint list.
struct SymbolEntry {
    std::string_view name;
    std::string_view materialName;
    char32_t codepoint;
};

namespace SymbolCatalog {

// Every symbol name used by the screens, sorted by name.
std::span<const SymbolEntry> all() noexcept;
std::optional<SymbolEntry> lookup(std::string_view name) noexcept;

// Glyph drawn, framed as a placeholder, for a name the table lacks.
inline constexpr std::string_view placeholderMaterialName = "question_mark";
inline constexpr char32_t placeholderCodepoint = 0xeb8b;

}  // namespace SymbolCatalog
}  // namespace kestrava
