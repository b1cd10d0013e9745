#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Server/Relay/PeerSessionState.hpp"
#include "ProbeServer/Server/SessionTestHandler.hpp"

namespace kestrava {

class ControlSession;

namespace detail {

// The probe-to-probe relay of one control session: "peerOpen" opens a link to
// the target probe through the configured PeerOriginProvider, then every
// client message of type "peer…" goes to the link unchanged, everything the
// link emits goes to the client, and the link is ticked every 100 ms. The
// test ends on "peerClose", "stop", 6 s of silence from the client, the
// link's own end or the session's end, without a record.
class PeerRelayHandler : public SessionTestHandler {
public:
    static constexpr Duration tick = std::chrono::milliseconds(100);
    static constexpr Duration silence = std::chrono::seconds(6);
    static constexpr std::uint16_t defaultPort = KVTPServer::defaultPort;

    explicit PeerRelayHandler(ControlSession& session);
    ~PeerRelayHandler() override;

    std::optional<bool> onRequest(const ProbeRequest& request) override;
    std::optional<bool> onEvent(const SessionEvent& event) override;
    UptimeInstant nextDeadline(UptimeInstant now) override;
    bool onTimers(UptimeInstant now) override;
    bool onStop() override;
    void cleanup() override;

    bool onPeer(const Bytes& bytes);
    bool onPeerOpen(const nlohmann::json& object);
    void endPeer(const std::string& reason);

    // Whether host:port is this very probe: a loopback address or one of this
    // machine's own addresses, on the probe's port.
    static bool isSelf(IPv4Address host, std::uint16_t port, std::uint16_t probePort);
    // Whether one message of the link for the client carries the target's "welcome".
    static bool carriesWelcome(const Bytes& bytes);

private:
    void info(const std::string& message) const;
    // The link threw: its test ends (slot freed, no record) and the client
    // gets the relay's error; the session goes on when that was written.
    bool linkFailed(const std::string& what);
    // close() and summary() of a link that may throw.
    static void closeQuietly(PeerOriginLink& link) noexcept;
    static std::string summaryOf(const PeerOriginLink& link);

    ControlSession& session_;
    std::shared_ptr<PeerSessionState> state_;
};

}  // namespace detail

}  // namespace kestrava
