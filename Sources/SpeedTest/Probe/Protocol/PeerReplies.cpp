#include "SpeedTest/Probe/Protocol/PeerReplies.hpp"

#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

using json = nlohmann::json;
using J = ProbeJSON;

void from_json(const json& j, PeerLoadCapacity& v) {
    J::object(j, "loadCapacity");
    v = PeerLoadCapacity{J::required<std::int64_t>(j, "fileDescriptors"),
                         J::required<std::int64_t>(j, "ephemeralPorts"),
                         J::required<std::int64_t>(j, "maxConnections")};
}

void to_json(json& j, const PeerLoadCapacity& v) {
    j = json{{"fileDescriptors", v.fileDescriptors},
             {"ephemeralPorts", v.ephemeralPorts},
             {"maxConnections", v.maxConnections}};
}

void from_json(const json& j, PeerReady& v) {
    J::object(j, "peerReady");
    v = PeerReady{J::optional<speedresult::ProbeInfo::NetworkInterface>(j, "local"),
                  J::optional<std::int64_t>(j, "cpuCount"), J::optional<PeerLoadCapacity>(j, "loadCapacity")};
}

void from_json(const json& j, PeerCounters::TCP& v) {
    J::object(j, "tcp");
    v = PeerCounters::TCP{J::optional<std::uint64_t>(j, "txBytes"), J::optional<std::uint64_t>(j, "retransmitPackets"),
                          J::optional<std::uint64_t>(j, "retransmitBytes"), J::optional<double>(j, "srttMs"),
                          J::optional<double>(j, "rttMs")};
}

void from_json(const json& j, PeerCounters& v) {
    J::object(j, "peerCounters");
    v = PeerCounters{J::required<std::uint64_t>(j, "rxBytes"),
                     J::required<std::uint64_t>(j, "txBytes"),
                     J::optional<double>(j, "rxSeconds"),
                     J::required<std::int64_t>(j, "finished"),
                     J::optional<double>(j, "cpu"),
                     J::optional<PeerCounters::TCP>(j, "tcp")};
}

void from_json(const json& j, PeerUDPLive& v) {
    J::object(j, "peerUdpLive");
    v = PeerUDPLive{J::required<std::uint64_t>(j, "bytes"), J::required<std::int64_t>(j, "packets"),
                    J::required<std::int64_t>(j, "unique"), J::optional<std::uint32_t>(j, "maxSeq"),
                    J::optional<double>(j, "jitterMs")};
}

void from_json(const json& j, PeerUDPSummary& v) {
    J::object(j, "peerUdpSummary");
    v = PeerUDPSummary{J::required<std::int64_t>(j, "unique"),     J::required<std::int64_t>(j, "duplicates"),
                       J::required<std::int64_t>(j, "outOfOrder"), J::optional<double>(j, "jitterMs"),
                       J::optional<std::uint32_t>(j, "maxSeq"),    J::optional<double>(j, "arrivalSeconds"),
                       J::optional<double>(j, "receivedMbps"),     J::optional<std::uint64_t>(j, "bytes")};
}

}  // namespace kestrava
