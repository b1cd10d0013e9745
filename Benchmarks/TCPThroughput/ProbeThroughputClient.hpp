#pragma once
// The client side of the probe's TCP throughput test. A download is read by a
// client written for speed, one thread per data connection reading 128 KiB
// per call as the bare pair of the limit does; an upload is sent by the
// product's own client plane (LocalTCPPlane), as a LAN test sends it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ProbeServer/Protocol/TCPTestDirection.hpp"

namespace kestrava::bench {

class ProbeThroughputClient {
public:
    // Bytes per receive call of a download stream.
    static constexpr std::size_t readSize = 128 * 1024;

    struct Outcome {
        // Bytes that arrived at the receiving side (the client for download,
        // the probe for upload) over the receiver's own measured time.
        std::uint64_t receivedBytes = 0;
        double receiverSeconds = 0;
        // What the probe's result message said.
        std::uint64_t probeRxBytes = 0;
        std::uint64_t probeTxBytes = 0;
        double probeSeconds = 0;
        // Bytes the client itself sent (upload) or received (download).
        std::uint64_t clientBytes = 0;

        double receivedMbps() const {
            return receiverSeconds > 0 ? static_cast<double>(receivedBytes) * 8.0 / receiverSeconds / 1e6 : 0;
        }
    };

    // Any failure of the test (refused, timed out, connection lost).
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // One test of `seconds` on 127.0.0.1:port; download or upload only. A
    // failure of the plane's own comes as its ProbeFailure.
    static Outcome run(std::uint16_t port, TCPTestDirection direction, int streams, int seconds);
};

}  // namespace kestrava::bench
