#include "Base/LocalizedCompare.hpp"

#include <cstdint>

namespace kestrava {

namespace {

// The base letter of U+00C0 … U+017F, '\0' where none stands for it
// (×, ÷, the ligatures ĳ and œ).
constexpr char baseLetters[] =
    "aaaaaaaceeeeiiiidnooooo\0ouuuuyts"  // U+00C0
    "aaaaaaaceeeeiiiidnooooo\0ouuuuyty"  // U+00E0
    "aaaaaaccccccccdd"                   // U+0100
    "ddeeeeeeeeeegggg"                   // U+0110
    "gggghhhhiiiiiiii"                   // U+0120
    "ii\0\0jjkkklllllll"                 // U+0130
    "lllnnnnnnnnnoooo"                   // U+0140
    "oo\0\0rrrrrrssssss"                 // U+0150
    "ssttttttuuuuuuuu"                   // U+0160
    "uuuuwwyyyzzzzzzs";                  // U+0170

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::string foldedForComparison(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
            continue;
        }
        // Two-byte sequences C3 80 … C5 BF are U+00C0 … U+017F.
        if (c >= 0xC3 && c <= 0xC5 && i + 1 < text.size()) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            if ((d & 0xC0u) == 0x80u) {
                const unsigned code = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
                const char base = baseLetters[code - 0xC0u];
                if (base != '\0') {
                    out.push_back(base);
                    ++i;
                    continue;
                }
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

int naturalCompare(std::string_view a, std::string_view b) noexcept {
    const auto lower = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;  // leading zeros do not change the value
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            const std::size_t li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            if (const int c = a.substr(si, li).compare(b.substr(sj, lj)); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char ca = lower(a[i]), cb = lower(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int localizedCompare(std::string_view a, std::string_view b) noexcept {
    int order = 0;
    try {
        order = naturalCompare(foldedForComparison(a), foldedForComparison(b));
    } catch (...) {
        // Out of memory: the names unfolded still sort.
        order = naturalCompare(a, b);
    }
    if (order != 0) return order;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

}  // namespace kestrava
