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

int localizedCompare(std::string_view a, std::string_view b) noexcept {
    std::string fa, fb;
    try {
        fa = foldedForComparison(a);
        fb = foldedForComparison(b);
    } catch (...) {
        // Out of memory: the plain byte order still sorts.
        return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
    }
    std::size_t i = 0, j = 0;
    while (i < fa.size() && j < fb.size()) {
        if (isDigit(fa[i]) && isDigit(fb[j])) {
            std::size_t ei = i, ej = j;
            while (ei < fa.size() && isDigit(fa[ei])) ++ei;
            while (ej < fb.size() && isDigit(fb[ej])) ++ej;
            std::size_t si = i, sj = j;
            while (si + 1 < ei && fa[si] == '0') ++si;  // leading zeros do not change the value
            while (sj + 1 < ej && fb[sj] == '0') ++sj;
            const std::size_t li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            if (const int c = fa.compare(si, li, fb, sj, lj); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = static_cast<unsigned char>(fa[i]), cb = static_cast<unsigned char>(fb[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < fa.size()) return 1;
    if (j < fb.size()) return -1;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

}  // namespace kestrava
