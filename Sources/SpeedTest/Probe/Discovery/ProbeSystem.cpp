#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"

#include <algorithm>

namespace kestrava {

std::string ProbeSystem::symbol(const std::optional<std::string>& os) {
    std::string text = os.value_or("");
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    if (text.find("mac") != std::string::npos) return "laptopcomputer";
    for (const char* word : {"linux", "ubuntu", "debian", "alma"})
        if (text.find(word) != std::string::npos) return "server.rack";
    return "pc";
}

}  // namespace kestrava
