#pragma once
#include <cstdint>
#include <optional>
#include <stop_token>

#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// Asks one probe for its description without starting a test: "info" first,
// and, when that exchange fails, "hello" on a second connection.
struct ProbeInfoQuery {
    ProbeInfoQuery() = delete;

    struct Result {
        speedresult::ProbeInfo probe;  // address and port are the ones asked
        std::optional<bool> busy;      // false after the fallback
    };

    // Throws the connect's ProbeFailure at once (no fallback), ProbeFailure::busy
    // with the probe's sentence, the fallback's failure, or ProbeCancelled.
    // Takes up to about four times timeout: two connects and two waits.
    static Result fetchInfo(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                            double timeout, std::stop_token stop = {});
};

}  // namespace kestrava
