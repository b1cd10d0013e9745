#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Base/StopFlag.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/HostInfo/CPUMeter.hpp"
#include "ProbeServer/Engine/Sockets/DataConnection.hpp"
#include "ProbeServer/Protocol/DataDirection.hpp"
#include "ProbeServer/Protocol/TCPParams.hpp"
#include "ProbeServer/Server/Stopping.hpp"
#include "ProbeServer/Server/StreamCounter.hpp"
#include "ProbeServer/Server/StreamReport.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

// A running TCP throughput test, owned by its session's thread; the stream
// threads share only their connection, their counter and the stop flag.
struct TCPRun {
    struct Meta {
        std::int64_t stream = 0;
        DataDirection direction = DataDirection::download;
    };

    TCPParams params;
    std::vector<DataConnectionRef> connections;  // slot order
    std::vector<Meta> meta;
    std::vector<StreamCounterRef> counters;
    std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>();
    UptimeInstant t0{};
    UptimeInstant end{};
    UptimeInstant nextTick{};
    CPUMeter cpu;
    std::optional<CPUTicks> cpuEnd;
    std::vector<std::optional<StreamReport>> reports;
    std::int64_t remaining = 0;
    std::optional<Stopping> stopping;
    std::vector<double> rttSum;
    std::vector<std::int64_t> rttCount;
    std::optional<double> rttMinimum;
    ThroughputWindow window;

    // (rx, tx): what the probe received on upload connections and sent on
    // download connections so far.
    std::pair<std::uint64_t, std::uint64_t> totals() const {
        std::uint64_t rx = 0, tx = 0;
        for (std::size_t i = 0; i < counters.size(); ++i) {
            const std::uint64_t bytes = counters[i]->bytes.load(std::memory_order_relaxed);
            if (meta[i].direction == DataDirection::upload)
                rx += bytes;
            else
                tx += bytes;
        }
        return {rx, tx};
    }
};

}  // namespace kestrava
