#include "Base/TextTrim.hpp"

#include <array>

namespace kestrava {

namespace {

// Category Zs: U+0020, U+00A0, U+1680, U+2000..U+200A, U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 17> kWideSpaces = {"\xC2\xA0",
                                                          "\xE1\x9A\x80",
                                                          "\xE2\x80\x80",
                                                          "\xE2\x80\x81",
                                                          "\xE2\x80\x82",
                                                          "\xE2\x80\x83",
                                                          "\xE2\x80\x84",
                                                          "\xE2\x80\x85",
                                                          "\xE2\x80\x86",
                                                          "\xE2\x80\x87",
                                                          "\xE2\x80\x88",
                                                          "\xE2\x80\x89",
                                                          "\xE2\x80\x8A",
                                                          "\xE2\x80\xAF",
                                                          "\xE2\x81\x9F",
                                                          "\xE3\x80\x80",
                                                          " "};

std::size_t spaceAtStart(std::string_view s) noexcept {
    if (s.empty()) return 0;
    if (s.front() == '\t' || s.front() == ' ') return 1;
    for (auto w : kWideSpaces)
        if (s.starts_with(w)) return w.size();
    return 0;
}

std::size_t spaceAtEnd(std::string_view s) noexcept {
    if (s.empty()) return 0;
    if (s.back() == '\t' || s.back() == ' ') return 1;
    for (auto w : kWideSpaces)
        if (s.ends_with(w)) return w.size();
    return 0;
}

}  // namespace

std::string_view trimSpacesAndTabs(std::string_view text) noexcept {
    while (std::size_t n = spaceAtStart(text)) text.remove_prefix(n);
    while (std::size_t n = spaceAtEnd(text)) text.remove_suffix(n);
    return text;
}

std::string_view trimAsciiSpace(std::string_view text) noexcept {
    constexpr std::string_view blank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace kestrava
