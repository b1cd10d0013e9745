#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Base/StopFlag.hpp"
#include "Platform/RepeatedMemoryFile.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Sockets/DataConnection.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"
#include "ProbeServer/Server/StreamCounter.hpp"

namespace kestrava::detail {

// The bodies of the "Kestrava.probe.tcp.<i>" threads of a TCP test: one per
// data connection, sending from the shared payload block (download) or
// receiving and counting (upload) until the stop flag, the peer or an error
// ends it; each posts a StreamDone report and closes its connection.
struct TCPStreams {
    TCPStreams() = delete;

    // The payload block repeated to a few MiB in a memory file, shared by the
    // download streams of one test: one sendfile call then hands the kernel
    // many blocks without copying them from user memory, and the stream stays
    // the block repeated, byte for byte. Without memory files (fd -1) the
    // streams send the block itself.
    using PayloadFile = RepeatedMemoryFile;

    static constexpr double ioTimeout = 0.25;  // seconds
    static constexpr Duration drain = std::chrono::seconds(1);
    static constexpr std::size_t receiveBufferSize = 256 * 1024;

    // `file` holds `block` repeated (or is null: the block is sent from memory).
    static void send(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                     const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue,
                     std::span<const std::uint8_t> block, const std::shared_ptr<const PayloadFile>& file);
    static void receive(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                        const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue);
};

}  // namespace kestrava::detail
