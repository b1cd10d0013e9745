#include "SpeedTest/Probe/Updates/ProbeUpdater.hpp"

#include <condition_variable>
#include <mutex>

#include "Base/Base64.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Updates/ProbeVersion.hpp"

namespace kestrava {

namespace {

template <typename T>
auto kind() {
    return [](const KVTPIncoming& m) -> std::optional<T> {
        if (const auto* value = m.get<T>()) return *value;
        return std::nullopt;
    };
}

// Sleeps for the duration or until stop; true when it slept the whole time.
bool pause(ProbeUpdater::Duration duration, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    (void)wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

std::int64_t ProbeUpdater::chunkSize(std::int64_t requested) noexcept {
    if (requested < minChunk) return minChunk;
    if (requested > maxChunk) return maxChunk;
    return requested;
}

void ProbeUpdater::send(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                        const std::string& version, const ProbeUpdateCatalog::Package& package,
                        std::span<const std::uint8_t> payload, const Progress& progress, std::stop_token stop) {
    // Downloaded code a probe will run: only the build the catalogue describes goes out.
    if (!ProbeUpdateCatalog::matches(package, payload)) throw ProbeBuildMismatch();

    const auto control = KVTPControl::open(host, port, interfaceIndex, openTimeout, stop);
    try {
        control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
        (void)control->expect(welcomeTimeout, welcomeLabel, kind<KVTPIncoming::Welcome>(), stop);
        control->send(KVTPOutgoing::Update{version, package.platform, package.size, package.sha256, package.signature});
        const auto ready = control->expect(readyTimeout, readyLabel, kind<KVTPIncoming::UpdateReady>(), stop);
        const auto chunk = static_cast<std::size_t>(chunkSize(ready.chunkBytes));
        const double total = static_cast<double>(payload.size());
        for (std::size_t offset = 0; offset < payload.size();) {
            if (stop.stop_requested()) throw ProbeCancelled();
            const std::size_t end = std::min(payload.size(), offset + chunk);
            control->send(KVTPOutgoing::UpdateChunk{static_cast<std::int64_t>(offset),
                                                    Base64::encode(payload.subspan(offset, end - offset))});
            if (progress) progress(static_cast<double>(end) / total);
            offset = end;
        }
        (void)control->expect(doneTimeout, doneLabel, kind<KVTPIncoming::UpdateDone>(), stop);
    } catch (...) {
        control->close();
        throw;
    }
    control->close();
}

std::optional<speedresult::ProbeInfo> ProbeUpdater::waitBack(IPv4Address host, std::uint16_t port,
                                                             std::optional<std::uint32_t> interfaceIndex,
                                                             const std::string& version, Duration timeout,
                                                             std::stop_token stop, WaitPacing pacing) {
    const UptimeInstant deadline = UptimeClock::now() + std::chrono::duration_cast<kestrava::Duration>(timeout);
    if (!pause(pacing.firstPause, stop)) return std::nullopt;
    while (UptimeClock::now() < deadline) {
        try {
            const auto result = ProbeInfoQuery::fetchInfo(host, port, interfaceIndex, pacing.queryTimeout, stop);
            if (!ProbeVersion::isNewer(version, result.probe.version)) return result.probe;
        } catch (...) {
            // Not back yet, or still restarting: ask again.
        }
        if (!pause(pacing.pause, stop)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kestrava
