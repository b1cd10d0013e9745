#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {

ProbeInfoQuery::Result ProbeInfoQuery::fetchInfo(IPv4Address host, std::uint16_t port,
                                                 std::optional<std::uint32_t> interfaceIndex, double timeout,
                                                 std::stop_token stop) {
    auto pinned = [&](speedresult::ProbeInfo probe) {
        probe.address = host;
        probe.port = port;
        return probe;
    };

    auto control = KVTPControl::open(host, port, interfaceIndex, timeout, stop);
    try {
        control->send(KVTPOutgoing::Info{});
        auto reply = control->expect(
            timeout, "informações do Probe",
            [](const KVTPIncoming& m) -> std::optional<KVTPIncoming::Info> {
                if (auto* info = m.get<KVTPIncoming::Info>()) return *info;
                return std::nullopt;
            },
            stop);
        control->close();
        return Result{pinned(std::move(reply.probe)), reply.busy};
    } catch (const ProbeCancelled&) {
        control->close();
        throw;
    } catch (const ProbeFailure& failure) {
        control->close();
        if (failure.kind() == ProbeFailure::Kind::busy) throw;
    }

    // The probe did not answer "info" usefully: greet it instead.
    auto second = KVTPControl::open(host, port, interfaceIndex, timeout, stop);
    try {
        second->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
        auto probe = second->expect(
            timeout, "apresentação do Probe",
            [](const KVTPIncoming& m) -> std::optional<speedresult::ProbeInfo> {
                if (auto* w = m.get<KVTPIncoming::Welcome>()) return w->probe;
                return std::nullopt;
            },
            stop);
        second->close();
        return Result{pinned(std::move(probe)), false};
    } catch (...) {
        second->close();
        throw;
    }
}

}  // namespace kestrava
