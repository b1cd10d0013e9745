#include "Base/ProductVersion.hpp"

namespace kestrava {

std::string_view productVersion() noexcept { return KESTRAVA_VERSION; }

}  // namespace kestrava
