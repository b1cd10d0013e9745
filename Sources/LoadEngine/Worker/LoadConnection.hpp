#pragma once
#include <cstdint>
#include <vector>

#include "LoadEngine/Stream/LoadOutItem.hpp"
#include "LoadEngine/Stream/LoadStreamReader.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

// One client load connection, owned by its worker's slot table. The worker
// runs its protocol (LoadWorker); this holds its state.
struct LoadConnection {
    enum class Role : std::uint8_t { pool = 0, churn = 1 };
    enum class Phase : std::uint8_t { connecting = 0, awaitingAccept = 1, active = 2, closing = 3 };

    UniqueFd fd;
    std::int32_t slot = -1;
    std::uint32_t serial = 0;
    std::uint32_t id = 0;
    Role role = Role::pool;
    Phase phase = Phase::connecting;
    std::int32_t previous = -1;
    std::int32_t next = -1;
    bool linked = false;
    UptimeInstant startedAt{};
    UptimeInstant connectedAt{};
    UptimeInstant deadline{};
    UptimeInstant scheduledAt{};  // deadline of its live timer entry, the epoch for none
    UptimeInstant lastReceiveAt{};
    UptimeInstant lastSendAt{};
    LoadStreamReader reader;
    std::int32_t eofError = 0;
    std::vector<LoadOutItem> out;
    std::size_t outHead = 0;
    std::int64_t outOffset = 0;
    bool writeArmed = false;
    bool preambleSent = false;
    bool awaitingFarewell = false;
    // Closing: the farewell has been handed to the kernel and the write side shut.
    bool farewellSent = false;
    // Closing past its grace while the farewell is still on its way: the
    // latest wait ends here (the epoch: not lingering yet).
    UptimeInstant lingerUntil{};
    std::int64_t unsentBytes = -1;  // the kernel's send queue at the last look
    UptimeInstant unsentMovedAt{};
    Duration checkInterval{};
    Duration requestInterval{};
    std::int64_t requestPad = 0;
    std::int64_t responseLength = 0;
    UptimeInstant nextQueryAt{};  // the epoch: never
    bool downloading = false;
    std::uint32_t downloadKbps = 0;
    Duration downloadStall{};
    bool uploading = false;
    double uploadRate = 0;  // bytes a second, 0 unlimited
    std::int64_t uploadPayload = 0;
    UptimeInstant nextUploadAt{};
    bool outstanding = false;
    bool outstandingIsCheck = false;
    std::uint32_t outstandingSeq = 0;
    UptimeInstant outstandingPlanned{};
    UptimeInstant outstandingSentAt{};
    std::uint32_t nextSeq = 1;

    bool queued() const noexcept { return outHead < out.size(); }
    // The value its epoll events carry: slot + serial × 2^32 (never 0).
    std::uint64_t userValue() const noexcept {
        return static_cast<std::uint32_t>(slot) | (static_cast<std::uint64_t>(serial) << 32);
    }
    std::uint32_t takeSeq() noexcept {
        const std::uint32_t seq = nextSeq++;
        if (nextSeq == 0) nextSeq = 1;
        return seq;
    }
};

}  // namespace kestrava::load
