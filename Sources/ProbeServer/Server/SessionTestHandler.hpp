#pragma once
#include <cstdint>
#include <optional>

#include "ProbeServer/Protocol/ProbeRequest.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"

namespace kestrava {

// The seam through which a control session runs the tests it does not run
// itself (the UDP tests, the load test, the probe-to-probe relay). Each
// session gets its own handlers from ServerServices::sessionHandlers; every
// call is made on the session's thread.
//
// A handler that accepts a test calls ControlSession::beginHandledTest(this,
// kind) after taking the test slot, and ControlSession::endHandledTest() when
// the test ends (then release()). While it holds the session's test, the
// session asks it, and only it, for nextDeadline, onTimers, onStop and cleanup.
class SessionTestHandler {
public:
    virtual ~SessionTestHandler() = default;

    // A request ("udp", "udpDone", "load", "peer…"): nullopt when it is not
    // this handler's, else whether the session goes on. Handlers are asked in
    // order; the first that answers wins.
    virtual std::optional<bool> onRequest(const ProbeRequest& request) = 0;

    // An event the session does not handle itself (UDPSendDone, UDPRegistered,
    // PeerOutgoing, PeerEnded, StopLoad, Shutdown): nullopt when not this
    // handler's, else whether the session goes on. For Shutdown the session
    // ends whatever the answer.
    virtual std::optional<bool> onEvent(const SessionEvent& event) = 0;

    // While this handler holds the session's test:
    // the next time its timers are due (the session waits until then at most).
    virtual UptimeInstant nextDeadline(UptimeInstant now) = 0;
    // Its deadlines and ticks; false ends the session.
    virtual bool onTimers(UptimeInstant now) = 0;
    // The client's "stop"; false ends the session.
    virtual bool onStop() = 0;
    // The session is ending: stop the test's work, record an interrupted test
    // and release the slot. Sends nothing.
    virtual void cleanup() = 0;
};

}  // namespace kestrava
