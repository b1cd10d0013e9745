#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrava {

// One open link from this probe to a target probe, driven by one control
// session. Every member is called on that session's thread, one at a time.
// Messages are the bytes of exactly one JSON object each, without the control
// frame's length prefix.
class PeerOriginLink {
public:
    virtual ~PeerOriginLink() = default;

    // The link's first reply, sent to the client before anything it emits.
    virtual const std::vector<std::uint8_t>& ready() const = 0;
    // One client message whose type begins with "peer" (not "peerOpen"), as
    // received. False when the client asked to end the link; true otherwise,
    // also when the link rejected the message (it then emits an error itself).
    virtual bool handle(std::span<const std::uint8_t> message) = 0;
    // Called about every 100 ms while the link is open (periodic reports).
    virtual void tick() = 0;
    // Ends the link: stops its work and closes its connections without
    // blocking for long. Safe after the link ended on its own; the ended
    // callback is not called afterwards.
    virtual void close() = 0;
    // A short Portuguese line for the log ("2 min 5 s com 192.168.1.30").
    virtual std::string summary() const = 0;

protected:
    PeerOriginLink() = default;
    PeerOriginLink(const PeerOriginLink&) = delete;
    PeerOriginLink& operator=(const PeerOriginLink&) = delete;
};

}  // namespace kestrava
