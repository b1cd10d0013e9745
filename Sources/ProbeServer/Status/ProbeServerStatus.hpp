#pragma once
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Status/ProbeLiveLoad.hpp"
#include "ProbeServer/Status/ProbeLiveTest.hpp"
#include "ProbeServer/Status/ProbeTestRecord.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava {

// Everything the server tells the world about itself, as one plain value.
// At most one of live and load is present: the probe runs one test at a time.
struct ProbeServerStatus {
    using Date = std::chrono::system_clock::time_point;
    static constexpr std::size_t recentLimit = 8;
    static constexpr std::uint16_t defaultPort = KVTPServer::defaultPort;

    bool isListening = false;
    std::uint16_t port = defaultPort;
    std::optional<ProbeLiveTest> live;
    std::optional<ProbeLiveLoad> load;
    std::optional<ProbeTestRecord> last;
    // The newest finished tests, oldest first, at most recentLimit.
    std::vector<ProbeTestRecord> recent;
    std::int64_t sessions = 0;
    std::int64_t testsCompleted = 0;
    std::uint64_t echoesAnswered = 0;
    std::uint64_t discoveriesAnswered = 0;
    std::uint64_t udpRepliesRefused = 0;
    // When a growth of udpRepliesRefused was last noticed.
    std::optional<Date> lastRefusalAt;

    // Records a finished test: last, and the end of recent (trimmed to the
    // newest eight). testsCompleted is the caller's to count.
    void append(ProbeTestRecord record);

    // The run of tests one client made one after another, oldest first: back
    // from the newest record while the peer is the same and each gap to the
    // next record is under 120 s, at most five.
    std::vector<ProbeTestRecord> lastRound() const;

    friend bool operator==(const ProbeServerStatus&, const ProbeServerStatus&) = default;
};

}  // namespace kestrava
