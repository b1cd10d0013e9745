#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// One key/value line of the details cards.
struct DetailRow {
    std::string key;
    std::string value;
    bool monospaced = false;
    bool copyable = false;
    bool operator==(const DetailRow&) const = default;

    // The provider, public address, location and servers of an internet test;
    // nothing without its internet facts.
    static std::vector<DetailRow> internetRows(const SpeedTestResult& result,
                                               std::string_view serviceName = SpeedTestResult::internetServiceName);
    // Which server answered and where, and the MTU.
    static std::vector<DetailRow> lanRows(const SpeedTestResult& result);
    // The rows every test shares.
    static std::vector<DetailRow> commonRows(const SpeedTestResult& result);
    // "Gateway (192.168.1.1): 0,5% de 200 · …"; a ping that saw duplicates
    // counts no negative loss.
    static std::string lossText(const std::vector<SpeedTestResult::PacketLoss>& entries);
};

}  // namespace kestrava
