#pragma once
// The reference figure: one iperf3 test on loopback, its server started for
// that test alone and gone when the measure returns (or throws).
#include <stdexcept>
#include <string>

#include "ProbeServer/Protocol/TCPTestDirection.hpp"

namespace kestrava::bench {

class IperfThroughput {
public:
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Megabits per second that reached the receiving side (iperf3's
    // end.sum_received). Download is iperf3's reverse mode: its server sends.
    static double measure(const std::string& program, TCPTestDirection direction, int streams, int seconds);
};

}  // namespace kestrava::bench
