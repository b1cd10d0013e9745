#include "SpeedTest/Probe/Discovery/KVTPDiscovery.hpp"

#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"
#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

std::array<std::uint8_t, KVTPDiscovery::requestSize> KVTPDiscovery::request() noexcept {
    const auto& tag = KVTP::discoveryMagic;
    return {tag[0], tag[1], tag[2], tag[3], 0x01};
}

std::optional<KVTPDiscovery::Announcement> KVTPDiscovery::decode(std::span<const std::uint8_t> bytes) noexcept {
    using J = ProbeJSON;
    try {
        const auto j = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!j.is_object()) return std::nullopt;
        Announcement a;
        a.name = J::optional<std::string>(j, "name");
        a.version = J::optional<std::string>(j, "version");
        a.os = J::optional<std::string>(j, "os");
        a.ip = J::optional<std::string>(j, "ip");
        a.tcpPort = J::optional<std::uint16_t>(j, "tcpPort");
        a.busy = J::optional<bool>(j, "busy");
        if (auto it = j.find("features"); it != j.end() && !it->is_null()) {
            if (!it->is_array()) return std::nullopt;
            std::vector<std::string> words;
            for (const auto& word : *it) {
                if (!word.is_string()) return std::nullopt;
                words.push_back(word.get<std::string>());
            }
            a.features = std::move(words);
        }
        return a;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<DiscoveredProbe> KVTPDiscovery::probe(IPv4Address sender, std::span<const std::uint8_t> datagram,
                                                    std::uint16_t discoveryPort) noexcept {
    if (datagram.size() < 5 || !KVTPEcho::hasTag(datagram, KVTP::announceMagic)) return std::nullopt;
    auto a = decode(datagram.subspan(4));
    if (!a) return std::nullopt;
    try {
        return DiscoveredProbe{sender,
                               std::move(a->name),
                               std::move(a->version),
                               std::move(a->os),
                               std::move(a->ip),
                               a->tcpPort.value_or(discoveryPort),
                               a->busy.value_or(false),
                               std::move(a->features)};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kestrava
