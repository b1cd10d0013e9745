#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrava {

namespace {

// Words of a probe's announced system, matched in lower case.
constexpr std::string_view appleWord = "mac";
constexpr std::array<std::string_view, 4> serverWords{"linux", "ubuntu", "debian", "alma"};

}  // namespace

std::string ProbeSystem::symbol(const std::optional<std::string>& os) {
    std::string text = os.value_or("");
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    if (text.find(appleWord) != std::string::npos) return "laptopcomputer";
    for (std::string_view word : serverWords)
        if (text.find(word) != std::string::npos) return "server.rack";
    return "pc";
}

}  // namespace kestrava
