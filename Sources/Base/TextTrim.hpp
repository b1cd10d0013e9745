#pragma once
#include <string_view>

namespace kestrava {

// Drops tabs and the Unicode space separators (category Zs, in UTF-8) at both
// ends. Line breaks stay: an address followed by a newline is not an address.
std::string_view trimSpacesAndTabs(std::string_view text) noexcept;

}  // namespace kestrava
