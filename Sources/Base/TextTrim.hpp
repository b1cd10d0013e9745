#pragma once
#include <string_view>

namespace kestrava {

// Drops tabs and the Unicode space separators (category Zs, in UTF-8) at both
// ends. Line breaks stay: an address followed by a newline is not an address.
std::string_view trimSpacesAndTabs(std::string_view text) noexcept;

// Drops ASCII white space (space, tab, line breaks, vertical tab, form feed)
// at both ends: for stored values and typed fields read back as one token.
std::string_view trimAsciiSpace(std::string_view text) noexcept;

}  // namespace kestrava
