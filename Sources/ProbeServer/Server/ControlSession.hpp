#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Protocol/JSON.hpp"
#include "ProbeServer/Protocol/ProbeRequest.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/TCPResultReport.hpp"
#include "ProbeServer/Server/ControlReader.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"
#include "ProbeServer/Server/TestState.hpp"
#include "ProbeServer/Status/ProbeLiveTest.hpp"
#include "ProbeServer/Status/ProbeTestRecord.hpp"

namespace kestrava {

class ProbeLogger;
class ServerCore;
class SessionTestHandler;

// Serves one client over one control connection, on its own thread
// ("Kestrava.probe.conn"): reads framed JSON requests (through its reader
// thread), answers them, runs at most one test at a time, keeps the test slot
// and the live status, and cleans up whatever way the connection ends. Only
// this thread writes to the client and changes the session's state; everyone
// else posts a SessionEvent.
//
// The public members below the lifecycle are for the test handlers
// (SessionTestHandler) and must only be called on the session's thread.
class ControlSession {
public:
    // place: the session's place in the server core's table (0: none).
    ControlSession(ServerCore& core, UniqueFd fd, IPv4Address peer, std::uint64_t place = 0);
    ~ControlSession();
    ControlSession(const ControlSession&) = delete;
    ControlSession& operator=(const ControlSession&) = delete;

    // The session thread's body: makes the session and runs it; the
    // descriptor is closed on every way out.
    static void serve(ServerCore& core, UniqueFd fd, IPv4Address peer, std::uint64_t place = 0) noexcept;

    // Serves the connection until the session ends, then closes it. Once.
    // Whatever a handler throws, the clean-up runs.
    void run() noexcept;

    // --- for the test handlers ---
    ServerCore& core() noexcept { return core_; }
    ProbeLogger* logger() const noexcept;
    int fd() const noexcept { return fd_; }
    IPv4Address peer() const noexcept { return peer_; }
    const std::optional<SessionToken>& token() const noexcept { return token_; }
    const std::optional<std::string>& client() const noexcept { return client_; }
    const SessionQueueRef& queue() const noexcept { return queue_; }
    UptimeInstant lastActivity() const noexcept { return lastActivity_; }
    const TestState& test() const noexcept { return test_; }

    // Frames the message and writes all of it within the control write
    // deadline (10 s by default) for the whole message. A frame over 64 KiB
    // is not sent: it is logged and the client gets an "internal" error.
    bool send(const JSON& message);
    bool sendError(std::string code, std::string message);
    // Writes an already encoded JSON body as one frame.
    bool sendBody(ByteView body);

    // The checks every test request passes before its own: a load test in
    // this session ("busy", naming testWord: "TCP", "UDP", "entre Probes"),
    // no hello yet, another test in this session ("state"). nullopt when they
    // pass, else whether the session goes on after the error was sent.
    std::optional<bool> refuseTestRequest(std::string_view testWord);

    // The probe-wide test slot and the live status.
    bool acquire(const SessionToken& token, ProbeTestKind kind, const std::string& detail, const ProbeLiveTest& live);
    void release(std::optional<ProbeTestRecord> record);
    bool busyReply();
    void updateLive(const std::function<void(ProbeLiveTest&)>& change);
    // Why a test cut short by the end of the session was interrupted, for its
    // log line: the probe stopping, or else the client going away.
    std::string interruption() const;

    // A handler's test begins or ends in this session.
    void beginHandledTest(SessionTestHandler* handler, ProbeTestKind kind);
    void endHandledTest();

    // --- the TCP throughput test ---
    bool onTCP(const TCPParams& params);
    bool onDataConnection(const DataHello& hello, const DataConnectionRef& connection);
    bool onStreamDone(const StreamReport& report);
    bool startTCP(const std::shared_ptr<TCPWaiting>& waiting);
    bool progressTick(TCPRun& run, UptimeInstant now);
    void beginStop(TCPRun& run, bool byClient);
    bool finishTCP();
    ProbeTestRecord tcpRecord(const TCPRun& run, const TCPResultReport& report) const;

private:
    void eventLoop();
    UptimeInstant nextDeadline(UptimeInstant now);
    bool handle(SessionEvent& event);
    bool onFrame(const Bytes& body);
    bool onHello(std::optional<std::int64_t> version, std::optional<std::string> client);
    bool onInfo();
    bool onStop();
    bool onTimers(UptimeInstant now);
    bool tcpWaitingTimers(TCPWaiting& waiting, UptimeInstant now);
    bool tcpRunningTimers(TCPRun& run, UptimeInstant now);
    // Requests and events of the handlers' tests; the refusals when nobody serves them.
    bool offerRequest(const ProbeRequest& request);
    std::optional<bool> offerEvent(const SessionEvent& event);
    bool refuseUnserved(const ProbeRequest& request);
    void cleanup();
    // An exception ended the event loop: logged, and the client told.
    void failed(const std::string& what) noexcept;
    bool writeFrame(ByteView body);
    void closeWaiting(TCPWaiting& waiting);
    enum class Log { info, warning, debug };
    void log(Log level, const std::string& message) const;

    ServerCore& core_;
    const int fd_;  // borrowed: the reader's shared state owns the socket
    const IPv4Address peer_;
    const std::uint64_t place_;
    SessionQueueRef queue_;
    std::shared_ptr<ControlReader::Shared> reader_;
    std::optional<SessionToken> token_;
    std::optional<std::string> client_;
    TestState test_;
    UptimeInstant lastActivity_;
    // The first request has its own, shorter deadline from the start.
    UptimeInstant opened_;
    bool heardFrom_ = false;
    std::vector<std::unique_ptr<SessionTestHandler>> handlers_;
};

}  // namespace kestrava
