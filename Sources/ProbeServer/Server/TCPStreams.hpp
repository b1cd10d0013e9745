#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "ProbeServer/Engine/Sockets/DataConnection.hpp"
#include "Base/StopFlag.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"
#include "ProbeServer/Server/StreamCounter.hpp"

namespace kestrava {

// The bodies of the "Kestrava.probe.tcp.<i>" threads of a TCP test: one per
// data connection, sending from the shared payload block (download) or
// receiving and counting (upload) until the stop flag, the peer or an error
// ends it; each posts a StreamDone report and closes its connection.
struct TCPStreams {
    TCPStreams() = delete;

    static constexpr double ioTimeout = 0.25;          // seconds
    static constexpr std::uint64_t drainNs = 1'000'000'000;
    static constexpr std::size_t receiveBufferSize = 256 * 1024;

    static void send(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                     const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue,
                     std::span<const std::uint8_t> block);
    static void receive(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                        const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue);
};

}  // namespace kestrava
