#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Status/ProbeTestKind.hpp"

namespace kestrava {

// Who holds the probe-wide test slot.
struct TestLock {
    SessionToken session;
    IPv4Address peer;
    ProbeTestKind kind = ProbeTestKind::tcpDownload;
};

}  // namespace kestrava
