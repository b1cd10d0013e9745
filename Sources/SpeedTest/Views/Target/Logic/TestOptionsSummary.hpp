#pragma once
#include <optional>
#include <string>

namespace kestrava {

// The six options of a LAN test against a probe, as the options panel sets them.
struct TestOptionValues {
    int durationSeconds = 10;
    int connectionCount = 6;
    bool udpEnabled = true;
    double udpRateMbps = 50;
    int udpPacketSize = 1200;
    int udpDurationSeconds = 5;
    friend bool operator==(const TestOptionValues&, const TestOptionValues&) = default;
};

// One line naming the options that differ from the defaults.
struct TestOptionsSummary {
    TestOptionsSummary() = delete;

    // "20 s · 1 conexão · sem UDP"; none when every option is at its default.
    // A target that runs no UDP test (an OpenSpeedTest server) leaves the UDP
    // options out.
    static std::optional<std::string> text(const TestOptionValues& options, bool runsUDP = true);
    static std::string durationChoice(int seconds);
    // A rate chosen from the list: whole, as the defaults line names it ("50 Mbps", "1 Gbps").
    static std::string rateChoice(double mbps);
    static std::string packetChoice(int bytes);
};

}  // namespace kestrava
