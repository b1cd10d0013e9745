#include "ProbeServer/Server/Load/LoadConnection.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

void LoadConnection::refill(UptimeInstant now) noexcept {
    if (refilled >= now) return;
    tokens = std::min(capacity, tokens + secondsOf(now - refilled) * bytesPerSecond);
    refilled = now;
}

void LoadConnection::setRate(std::uint32_t kbps, UptimeInstant now) noexcept {
    const bool keepCredit = downloading && !unlimited;
    if (keepCredit) refill(now);
    downloading = true;
    if (kbps == 0) {
        unlimited = true;
        wakeAt.reset();
        return;
    }
    unlimited = false;
    bytesPerSecond = static_cast<double>(kbps) * 125.0;
    const double block = std::floor(0.02 * bytesPerSecond);
    blockLength = static_cast<std::size_t>(std::clamp(block, static_cast<double>(LoadWire::minPacedBlockLength),
                                                      static_cast<double>(LoadWire::maxPacedBlockLength)));
    capacity = std::max(2.0 * static_cast<double>(blockLength) + 10.0, 0.1 * bytesPerSecond);
    if (!keepCredit) {
        refilled = now;
        tokens = blockCost();
    }
    tokens = std::min(tokens, capacity);
    wakeAt.reset();
}

UptimeInstant LoadConnection::nextBlockAt(UptimeInstant now) noexcept {
    refill(now);
    const double missing = std::max(0.0, blockCost() - tokens);
    // Rounded up and one past, so that the wake-up finds the credit there.
    return now + std::chrono::ceil<Duration>(std::chrono::duration<double>(missing / bytesPerSecond)) + Duration(1);
}

}  // namespace kestrava
