#include "SpeedTest/Probe/Protocol/KVTP.hpp"

#include "Platform/Host/HostSystem.hpp"

#ifndef KESTRAVA_VERSION
#define KESTRAVA_VERSION "1.0"
#endif

namespace kestrava {

std::string KVTP::clientDescription(std::string_view version, std::string_view kernelRelease) {
    std::string text = "Kestrava ";
    text += version.empty() ? std::string_view("1.0") : version;
    text += " (Linux";
    if (!kernelRelease.empty()) {
        text += ' ';
        text += kernelRelease;
    }
    text += ')';
    return text;
}

std::string KVTP::clientDescription() {
    return clientDescription(KESTRAVA_VERSION, HostSystem::kernelRelease().value_or(""));
}

}  // namespace kestrava
