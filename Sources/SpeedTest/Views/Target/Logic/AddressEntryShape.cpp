#include "SpeedTest/Views/Target/Logic/AddressEntryShape.hpp"

#include "SpeedTest/Model/LAN/LANAddressInput.hpp"

namespace kestrava {

AddressEntryShape AddressEntryShape::make(bool usesFullAddress, const std::optional<IPv4Subnet>& subnet) {
    AddressEntryShape shape;
    if (!subnet) return shape;
    shape.switchTitle = usesFullAddress ? "Usar só o final do IP" : "Outra sub-rede? Digitar o IP completo";
    if (usesFullAddress) return shape;
    shape.prefix = LANAddressInput::prefix(*subnet);
    if (subnet->prefixLength() >= 24) {
        shape.fieldWidth = 52;
        shape.placeholder = "50";
    } else {
        shape.fieldWidth = 96;
        shape.placeholder = "1.50";
    }
    return shape;
}

bool AddressEntryShape::showsIssue(bool openSpeedTestMode, bool hasIssue, bool addressEmpty, bool usesFullAddress) {
    return openSpeedTestMode && hasIssue && (!addressEmpty || usesFullAddress);
}

}  // namespace kestrava
