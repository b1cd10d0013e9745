#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Finds the interface a connection must be tied to from its system name.
// Linux names an interface directly, so the answer is immediate: the time
// limit only bounds the lookup for callers written against a waiting one.
struct NWInterfaceResolver {
    NWInterfaceResolver() = delete;

    struct Interface {
        std::string name;
        std::uint32_t index = 0;
        friend bool operator==(const Interface&, const Interface&) = default;
    };

    // Nothing when no interface of that exact name exists now.
    static std::optional<Interface> interface(std::string_view name,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(1));
};

}  // namespace kestrava
