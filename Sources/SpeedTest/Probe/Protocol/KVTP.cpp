#include "SpeedTest/Probe/Protocol/KVTP.hpp"

#include "Base/ProductVersion.hpp"
#include "Platform/Host/HostSystem.hpp"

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
    return clientDescription(productVersion(), HostSystem::kernelRelease().value_or(""));
}

}  // namespace kestrava
