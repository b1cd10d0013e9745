#pragma once
#include <cstdint>
#include <memory>
#include <netinet/in.h>

#include "Base/StopFlag.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Server/StreamCounter.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

// A running UDP download. The sender thread shares only the stop flag and the
// counter (whose value is the number of packets sent, not bytes).
struct UDPDownRun {
    UDPParams params;
    std::uint64_t id = 0;  // the session's number of this download, carried by its sender's report
    std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>();
    StreamCounterRef sent = std::make_shared<StreamCounter>();
    UptimeInstant started{};
    bool byClient = false;     // the client stopped the test
    UptimeInstant nextTick{};  // start + 250 ms at first
    ThroughputWindow window;
    sockaddr_in target{};  // where the packets go: the registered address
};

}  // namespace kestrava
