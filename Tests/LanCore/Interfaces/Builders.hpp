#pragma once
// Small builders of interface records for the tables of the tests.
#include "LanCore/Interfaces/NetInterface.hpp"

namespace kestrava::testing {

inline IPv4Subnet subnet(const char* cidr) { return *IPv4Subnet::parse(cidr); }
inline IPv4Address ip(const char* text) { return *IPv4Address::parse(text); }
inline MACAddress mac(const char* text) { return *MACAddress::parse(text); }

inline NetInterface record(const char* name, NetInterface::Kind kind, bool hasLink = false,
                           std::vector<IPv4Subnet> ipv4 = {}, bool primary = false) {
    NetInterface r;
    r.bsdName = name;
    r.displayName = name;
    r.kind = kind;
    r.index = 1;
    r.hasLink = hasLink;
    r.isUp = hasLink;
    r.ipv4 = std::move(ipv4);
    r.isPrimary = primary;
    return r;
}

}  // namespace kestrava::testing
