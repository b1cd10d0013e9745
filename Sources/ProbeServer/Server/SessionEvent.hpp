#pragma once
#include <cstdint>
#include <memory>
#include <variant>

#include "ProbeServer/Engine/Sockets/DataConnection.hpp"
#include "ProbeServer/Engine/Threads/EventQueue.hpp"
#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/DataHello.hpp"
#include "ProbeServer/Server/StreamReport.hpp"

namespace kestrava {

// What other threads hand a control session. Only the session's own thread
// writes to its client; everybody else posts one of these.
struct SessionEvent {
    struct Frame {  // the reader: one complete control frame's JSON body
        Bytes body;
    };
    struct BadLength {  // the reader: a frame header of 0 or more than 65,536
        std::uint32_t length = 0;
    };
    struct DataConnectionArrived {  // the server core: a data connection carrying this session's token
        DataHello hello;
        DataConnectionRef connection;
    };
    struct StreamDone {  // a TCP stream thread ended
        StreamReport report;
    };
    struct UDPSendDone {  // the UDP download sender ended
        std::int64_t sent = 0;
        std::uint64_t run = 0;  // which download it sent for (the session's number of it)
    };
    struct PeerOutgoing {  // the probe-to-probe link: one JSON message for the client
        Bytes bytes;
    };
    struct Closed {};         // the reader: the connection ended or failed
    struct UDPRegistered {};  // the UDP service: the client's registration arrived
    struct StopLoad {};       // the server core: the probe's user stopped the load test
    struct Shutdown {};       // the server core: the server stops
    struct PeerEnded {};      // the probe-to-probe link: the target closed its control connection
    struct MakeRoom {};       // the server core: the session gave its place to a newcomer

    using Value = std::variant<Frame, BadLength, DataConnectionArrived, StreamDone, UDPSendDone, PeerOutgoing, Closed,
                               UDPRegistered, StopLoad, Shutdown, PeerEnded, MakeRoom>;
    Value value;
};

using SessionQueue = EventQueue<SessionEvent>;
using SessionQueueRef = std::shared_ptr<SessionQueue>;

}  // namespace kestrava
