#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrava::detail {

// Small text helpers of the HTTP messages. HTTP's own white space is the
// ASCII space and tab; names compare without regard to ASCII case.
std::string_view trimSpacesTabs(std::string_view text) noexcept;
std::string asciiLower(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept;

// The bytes as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string decodeUTF8Lossy(std::span<const std::uint8_t> bytes);
std::string decodeUTF8Lossy(std::string_view bytes);

// The first `count` characters (code points) of well-formed UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count);

// A decimal integer with an optional leading sign and at least one digit, the
// whole text; nothing on anything else or on overflow.
std::optional<std::int64_t> parseDecimal(std::string_view text) noexcept;
// The same for hexadecimal digits (either case).
std::optional<std::int64_t> parseHexadecimal(std::string_view text) noexcept;

}  // namespace kestrava::detail
