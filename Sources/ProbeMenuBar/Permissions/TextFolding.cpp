#include "ProbeMenuBar/Permissions/TextFolding.hpp"

#include <cstdint>
#include <initializer_list>

namespace kestrava {

namespace {

// Code points of Latin-1 Supplement and Latin Extended-A that fold to an
// ASCII letter.
char baseLetter(std::uint32_t cp) {
    struct Range {
        std::uint32_t from, to;
        char letter;
    };
    static constexpr Range ranges[] = {
        {0xC0, 0xC5, 'a'},   {0xE0, 0xE5, 'a'},   {0xC7, 0xC7, 'c'},   {0xE7, 0xE7, 'c'},   {0xC8, 0xCB, 'e'},
        {0xE8, 0xEB, 'e'},   {0xCC, 0xCF, 'i'},   {0xEC, 0xEF, 'i'},   {0xD1, 0xD1, 'n'},   {0xF1, 0xF1, 'n'},
        {0xD2, 0xD6, 'o'},   {0xF2, 0xF6, 'o'},   {0xD8, 0xD8, 'o'},   {0xF8, 0xF8, 'o'},   {0xD9, 0xDC, 'u'},
        {0xF9, 0xFC, 'u'},   {0xDD, 0xDD, 'y'},   {0xFD, 0xFD, 'y'},   {0xFF, 0xFF, 'y'},   {0x100, 0x105, 'a'},
        {0x106, 0x10D, 'c'}, {0x112, 0x11B, 'e'}, {0x128, 0x131, 'i'}, {0x14C, 0x151, 'o'}, {0x168, 0x173, 'u'},
    };
    for (const Range& r : ranges)
        if (cp >= r.from && cp <= r.to) return r.letter;
    return 0;
}

// Length of the UTF-8 sequence at i and its code point; 0 when invalid.
std::size_t decode(std::string_view text, std::size_t i, std::uint32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    std::size_t length;
    std::uint32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string detail::TextFolding::fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        std::size_t n = decode(text, i, cp);
        if (n == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        if (n == 1) {
            char c = static_cast<char>(cp);
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else if (char letter = baseLetter(cp)) {
            out.push_back(letter);
        } else if (cp == 0x0301 || cp == 0x0300 || cp == 0x0302 || cp == 0x0303 || cp == 0x0308 || cp == 0x0327) {
            // Combining accents of decomposed text vanish.
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

bool detail::TextFolding::contains(std::string_view text, std::string_view phrase) {
    return fold(text).find(fold(phrase)) != std::string::npos;
}

std::string detail::TextFolding::validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t cp = 0;
        std::size_t n = decode(bytes, i, cp);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string_view detail::TextFolding::trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kestrava
