#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"
#include "Base/HashCombine.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

std::string DiscoveredProbe::displayName() const {
    if (name && name->find_first_not_of(" \t") != std::string::npos) return *name;
    return address.description();
}

std::string DiscoveredProbe::systemImage() const { return ProbeSystem::symbol(os); }

bool DiscoveredProbe::hasFeature(std::string_view word) const {
    return features && std::find(features->begin(), features->end(), word) != features->end();
}

bool DiscoveredProbe::supportsLoad() const { return hasFeature(KVTP::Feature::load); }

void to_json(nlohmann::json& j, const DiscoveredProbe& p) {
    j = nlohmann::json::object();
    j["address"] = p.address.description();
    ProbeJSON::putOptional(j, "name", p.name);
    ProbeJSON::putOptional(j, "version", p.version);
    ProbeJSON::putOptional(j, "os", p.os);
    ProbeJSON::putOptional(j, "reportedIP", p.reportedIP);
    j["tcpPort"] = p.tcpPort;
    j["busy"] = p.busy;
    if (p.features) j["features"] = *p.features;
}

void from_json(const nlohmann::json& j, DiscoveredProbe& p) {
    using J = ProbeJSON;
    J::object(j, "sonda descoberta");
    const auto address = IPv4Address::parse(J::required<std::string>(j, "address"));
    if (!address) throw DecodingError("endereço inválido em \"address\"");
    DiscoveredProbe out;
    out.address = *address;
    out.name = J::optional<std::string>(j, "name");
    out.version = J::optional<std::string>(j, "version");
    out.os = J::optional<std::string>(j, "os");
    out.reportedIP = J::optional<std::string>(j, "reportedIP");
    out.tcpPort = J::required<std::uint16_t>(j, "tcpPort");
    out.busy = J::required<bool>(j, "busy");
    if (auto it = j.find("features"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) throw DecodingError("valor inválido em \"features\"");
        std::vector<std::string> words;
        for (const auto& word : *it) {
            if (!word.is_string()) throw DecodingError("valor inválido em \"features\"");
            words.push_back(word.get<std::string>());
        }
        out.features = std::move(words);
    }
    p = std::move(out);
}

}  // namespace kestrava

std::size_t std::hash<kestrava::DiscoveredProbe>::operator()(const kestrava::DiscoveredProbe& p) const noexcept {
    using kestrava::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, p.address);
    const auto text = [&](const std::optional<std::string>& t) {
        hashCombine(seed, t.has_value());
        if (t) hashCombine(seed, *t);
    };
    text(p.name);
    text(p.version);
    text(p.os);
    text(p.reportedIP);
    hashCombine(seed, p.tcpPort);
    hashCombine(seed, p.busy);
    hashCombine(seed, p.features.has_value());
    if (p.features)
        for (const auto& f : *p.features) hashCombine(seed, f);
    return seed;
}
