#pragma once
#include <string_view>

namespace kestrava {

// The product's version, from the project version of the build ("1.0.0").
std::string_view productVersion() noexcept;

}  // namespace kestrava
