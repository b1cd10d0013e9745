#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadCounters.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadResult.hpp"

namespace kestrava {

using json = nlohmann::json;
using J = ProbeJSON;

void to_json(json& j, const ProbeLoadCounters& c) {
    j = json::object();
    J::putOptional(j, "t", c.t);
    J::putOptional(j, "active", c.active);
    J::putOptional(j, "peakActive", c.peakActive);
    J::putOptional(j, "accepted", c.accepted);
    J::putOptional(j, "rejected", c.rejected);
    J::putOptional(j, "closedByClient", c.closedByClient);
    J::putOptional(j, "dropped", c.dropped);
    J::putOptional(j, "requests", c.requests);
    J::putOptional(j, "rxBytes", c.rxBytes);
    J::putOptional(j, "txBytes", c.txBytes);
    J::putOptional(j, "cpu", c.cpu);
    J::putOptional(j, "memoryMB", c.memoryMB);
}

void from_json(const json& j, ProbeLoadCounters& c) {
    J::object(j, "loadStats");
    c = ProbeLoadCounters{J::optional<double>(j, "t"),
                          J::optional<std::int64_t>(j, "active"),
                          J::optional<std::int64_t>(j, "peakActive"),
                          J::optional<std::uint64_t>(j, "accepted"),
                          J::optional<std::uint64_t>(j, "rejected"),
                          J::optional<std::uint64_t>(j, "closedByClient"),
                          J::optional<std::uint64_t>(j, "dropped"),
                          J::optional<std::uint64_t>(j, "requests"),
                          J::optional<std::uint64_t>(j, "rxBytes"),
                          J::optional<std::uint64_t>(j, "txBytes"),
                          J::optional<double>(j, "cpu"),
                          J::optional<double>(j, "memoryMB")};
}

void to_json(json& j, const ProbeLoadResult::CPU& cpu) {
    j = json::object();
    J::putOptional(j, "avg", cpu.avg);
    J::putOptional(j, "max", cpu.max);
}

void from_json(const json& j, ProbeLoadResult::CPU& cpu) {
    J::object(j, "cpu");
    cpu = ProbeLoadResult::CPU{J::optional<double>(j, "avg"), J::optional<double>(j, "max")};
}

void to_json(json& j, const ProbeLoadResult& r) {
    j = json::object();
    J::putOptional(j, "reason", r.reason);
    J::putOptional(j, "seconds", r.seconds);
    J::putOptional(j, "peakActive", r.peakActive);
    J::putOptional(j, "accepted", r.accepted);
    J::putOptional(j, "rejected", r.rejected);
    J::putOptional(j, "closedByClient", r.closedByClient);
    J::putOptional(j, "dropped", r.dropped);
    J::putOptional(j, "requests", r.requests);
    J::putOptional(j, "rxBytes", r.rxBytes);
    J::putOptional(j, "txBytes", r.txBytes);
    if (r.cpu) j["cpu"] = *r.cpu;
}

void from_json(const json& j, ProbeLoadResult& r) {
    J::object(j, "loadResult");
    ProbeLoadResult out;
    out.reason = J::optional<std::string>(j, "reason");
    out.seconds = J::optional<double>(j, "seconds");
    out.peakActive = J::optional<std::int64_t>(j, "peakActive");
    out.accepted = J::optional<std::uint64_t>(j, "accepted");
    out.rejected = J::optional<std::uint64_t>(j, "rejected");
    out.closedByClient = J::optional<std::uint64_t>(j, "closedByClient");
    out.dropped = J::optional<std::uint64_t>(j, "dropped");
    out.requests = J::optional<std::uint64_t>(j, "requests");
    out.rxBytes = J::optional<std::uint64_t>(j, "rxBytes");
    out.txBytes = J::optional<std::uint64_t>(j, "txBytes");
    out.cpu = J::optional<ProbeLoadResult::CPU>(j, "cpu");
    r = std::move(out);
}

}  // namespace kestrava
