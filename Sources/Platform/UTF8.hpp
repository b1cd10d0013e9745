#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrava {

// The one reading of well-formed UTF-8 that the text checks, repairs and log
// escapes share: no overlong forms, no surrogates, nothing above U+10FFFF.
struct UTF8 {
    UTF8() = delete;

    // Length (1 to 4) of the well-formed sequence that starts at text[i], with
    // its code point in cp; 0 when none starts there (cp is then unspecified).
    // i must be inside text.
    static std::size_t sequence(std::string_view text, std::size_t i, std::uint32_t& cp) noexcept {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            cp = lead;
            return 1;
        }
        std::size_t length;
        std::uint32_t min;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, cp = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07, min = 0x10000;
        } else {
            return 0;
        }
        if (i + length > text.size()) return 0;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return length;
    }
};

}  // namespace kestrava
