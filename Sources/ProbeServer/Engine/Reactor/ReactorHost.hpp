#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/DataHello.hpp"

namespace kestrava {

class LoadConnectionHandler;
class ReactorLoop;

// What a reactor loop needs of the running server (the server core implements
// it). Called on the reactor's thread.
class ReactorHost {
public:
    virtual ~ReactorHost() = default;

    // The server's stop flag.
    virtual bool isStopping() const noexcept = 0;
    // One accepted socket, by its identifier, left the preamble stage
    // (whatever the outcome).
    virtual void preambleSettled(std::uint64_t id) noexcept = 0;
    // How long a connection may take to send its opening bytes.
    virtual Duration preambleTimeout() const noexcept = 0;

    // A control connection ('C'): the descriptor is blocking and handed to
    // the host, which starts its session thread (or closes it).
    virtual void startControlSession(UniqueFd fd, IPv4Address peer) = 0;
    // A data connection ('D') whose hello parsed; the descriptor is blocking
    // and handed to the host.
    virtual void routeData(UniqueFd fd, IPv4Address peer, const DataHello& hello) = 0;
    // The handler of this loop's load connections ('L'), made once per loop;
    // null while the server serves no load test (they are then refused).
    virtual std::unique_ptr<LoadConnectionHandler> makeLoadHandler(ReactorLoop& loop) = 0;

    // The 128 KiB payload block load streams send from.
    virtual std::span<const std::uint8_t> payloadBlock() const noexcept = 0;

    virtual void logDebug(const std::string& message) = 0;
    virtual void logWarning(const std::string& message) = 0;
    // A debug line one peer may cause again and again; key names the peer's
    // address and the kind of line (repeats are folded into one count).
    virtual void logRepeated(const std::string& key, const std::string& message) = 0;
};

}  // namespace kestrava
