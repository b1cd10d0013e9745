#include "LanCore/Interfaces/NWInterfaceResolver.hpp"

#include <net/if.h>

namespace kestrava {

std::optional<NWInterfaceResolver::Interface> NWInterfaceResolver::interface(std::string_view name,
                                                                             std::chrono::milliseconds) {
    if (name.empty() || name.size() >= IF_NAMESIZE || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string text(name);
    const unsigned index = ::if_nametoindex(text.c_str());
    if (index == 0) return std::nullopt;
    return Interface{text, index};
}

}  // namespace kestrava
