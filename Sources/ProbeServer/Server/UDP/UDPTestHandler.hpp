#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Protocol/UDPSummary.hpp"
#include "ProbeServer/Server/SessionTestHandler.hpp"
#include "ProbeServer/Server/UDP/UDPDownRun.hpp"
#include "ProbeServer/Server/UDP/UDPDownWait.hpp"
#include "ProbeServer/Server/UDP/UDPUploadRun.hpp"
#include "ProbeServer/Server/UDPRegistration.hpp"
#include "ProbeServer/Status/ProbeTestRecord.hpp"

namespace kestrava {

class ControlSession;
struct UDPUploadState;

// The UDP tests of one control session, on the session's thread. An upload:
// the client sends, the UDP service counts into the core's upload state, and
// "udpDone" (then a short quiet time) or "stop" ends it with "udpResult". A
// download: the probe sends to the address of the client's registration
// datagram from a paced sender thread, and "udpDone" reports what went out.
class UDPTestHandler : public SessionTestHandler {
public:
    static constexpr Duration tick = std::chrono::milliseconds(250);
    static constexpr Duration registrationWait = std::chrono::seconds(5);
    static constexpr Duration overtime = std::chrono::seconds(10);     // after the duration
    static constexpr Duration quiet = std::chrono::milliseconds(100);  // upload: no packet for this long after udpDone
    static constexpr Duration afterDone = std::chrono::seconds(1);     // upload: longest wait after udpDone
    static constexpr Duration poll = std::chrono::milliseconds(10);    // upload: timer period after udpDone

    explicit UDPTestHandler(ControlSession& session);
    ~UDPTestHandler() override;

    std::optional<bool> onRequest(const ProbeRequest& request) override;
    std::optional<bool> onEvent(const SessionEvent& event) override;
    UptimeInstant nextDeadline(UptimeInstant now) override;
    bool onTimers(UptimeInstant now) override;
    bool onStop() override;
    void cleanup() override;

    // The "udp" request.
    bool onUDP(const UDPParams& params);
    // Starts a download towards a fresh registration.
    bool startUDPDownload(const UDPParams& params, const UDPRegistration& registration);
    // The sender thread ended.
    bool onUDPSendDone(std::int64_t sent, std::uint64_t run);
    // Ends the upload with "udpResult" and its record.
    bool finishUDPUpload(std::optional<std::uint64_t> sent, bool stopped);

    // The records, as the ends of the tests make them (exposed for tests).
    static ProbeTestRecord downloadRecord(const std::string& peer, const std::optional<std::string>& client,
                                          const UDPParams& params, std::int64_t sent, double seconds, bool stopped);
    static ProbeTestRecord uploadRecord(const std::string& peer, const std::optional<std::string>& client,
                                        const UDPSummary& summary, std::uint64_t rxBytes, double seconds, bool stopped);
    // "10 Mbps, 1250 bytes, 3 s".
    static std::string detail(const UDPParams& params);

private:
    using State = std::variant<std::monostate, std::shared_ptr<UDPUploadRun>, UDPDownWait, std::shared_ptr<UDPDownRun>>;

    bool uploadTimers(UDPUploadRun& run, UptimeInstant now);
    bool downRunningTimers(UDPDownRun& run, UptimeInstant now);
    bool onRegistered();
    void toNone();
    std::optional<UDPUploadState> takeUpload();
    void clearRegistration();
    std::string clientAddress() const;
    void info(const std::string& message) const;
    void warning(const std::string& message) const;
    void debug(const std::string& message) const;

    ControlSession& session_;
    State state_;
    // Numbers the downloads of this session: a sender abandoned at the
    // overrun that reports late must not end a later download.
    std::uint64_t downloads_ = 0;
};

}  // namespace kestrava
