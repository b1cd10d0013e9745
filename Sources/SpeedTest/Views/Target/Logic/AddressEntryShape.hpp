#pragma once
#include "LanCore/Address/IPv4Subnet.hpp"

#include <optional>
#include <string>

namespace kestrava {

// How the OpenSpeedTest address field looks for the entry mode and subnet.
struct AddressEntryShape {
    std::optional<std::string> prefix;  // the fixed octets shown in front, suffix mode only
    int fieldWidth = 170;
    std::string placeholder = "192.168.1.50";
    std::optional<std::string> switchTitle;  // the entry-mode switch, only with a subnet

    static AddressEntryShape make(bool usesFullAddress, const std::optional<IPv4Subnet>& subnet);
    // The issue line shows in the OpenSpeedTest mode once something is typed
    // (an empty field counts in full mode).
    static bool showsIssue(bool openSpeedTestMode, bool hasIssue, bool addressEmpty, bool usesFullAddress);

    friend bool operator==(const AddressEntryShape&, const AddressEntryShape&) = default;
};

}  // namespace kestrava
