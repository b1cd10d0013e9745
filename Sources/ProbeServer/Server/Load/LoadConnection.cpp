#include "ProbeServer/Server/Load/LoadConnection.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

void LoadConnection::refill(std::uint64_t nowNs) noexcept {
    if (refilledNs >= nowNs) return;
    tokens = std::min(capacity, tokens + static_cast<double>(nowNs - refilledNs) * bytesPerSecond / 1e9);
    refilledNs = nowNs;
}

void LoadConnection::setRate(std::uint32_t kbps, std::uint64_t nowNs) noexcept {
    const bool keepCredit = downloading && !unlimited;
    if (keepCredit) refill(nowNs);
    downloading = true;
    if (kbps == 0) {
        unlimited = true;
        wakeAt = 0;
        return;
    }
    unlimited = false;
    bytesPerSecond = static_cast<double>(kbps) * 125.0;
    const double block = std::floor(0.02 * bytesPerSecond);
    blockLength = static_cast<std::size_t>(std::clamp(block, static_cast<double>(LoadWire::minPacedBlockLength),
                                                      static_cast<double>(LoadWire::maxPacedBlockLength)));
    capacity = std::max(2.0 * static_cast<double>(blockLength) + 10.0, 0.1 * bytesPerSecond);
    if (!keepCredit) {
        refilledNs = nowNs;
        tokens = blockCost();
    }
    tokens = std::min(tokens, capacity);
    wakeAt = 0;
}

std::uint64_t LoadConnection::nextBlockAt(std::uint64_t nowNs) noexcept {
    refill(nowNs);
    const double missing = std::max(0.0, blockCost() - tokens);
    return nowNs + static_cast<std::uint64_t>(std::ceil(missing / bytesPerSecond * 1e9)) + 1;
}

}  // namespace kestrava
