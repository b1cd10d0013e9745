#include "SpeedTest/Model/LAN/LANTypes.hpp"

#include "Base/DecodingError.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

std::string_view rawValue(LANTargetMode mode) {
    switch (mode) {
    case LANTargetMode::discovered: return "discovered";
    case LANTargetMode::manualProbe: return "manualProbe";
    case LANTargetMode::openSpeedTest: return "openSpeedTest";
    }
    return "discovered";
}

std::string_view label(LANTargetMode mode) {
    switch (mode) {
    case LANTargetMode::discovered: return "Probe da rede";
    case LANTargetMode::manualProbe: return "Probe em outra rede (IP manual)";
    case LANTargetMode::openSpeedTest: return "OpenSpeedTest (compatibilidade)";
    }
    return "";
}

std::optional<LANTargetMode> lanTargetMode(std::string_view raw) {
    for (auto m : allLANTargetModes)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

std::string_view rawValue(LANServerKind kind) { return kind == LANServerKind::probe ? "probe" : "openSpeedTest"; }
std::string_view label(LANServerKind kind) { return kind == LANServerKind::probe ? "Kestrava Probe" : "OpenSpeedTest"; }
std::optional<LANServerKind> lanServerKind(std::string_view raw) {
    if (raw == "probe") return LANServerKind::probe;
    if (raw == "openSpeedTest") return LANServerKind::openSpeedTest;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const ProbeChoice& choice) {
    j = nlohmann::json::object();
    j["address"] = choice.address.description();
    if (choice.name) j["name"] = *choice.name;
}

void from_json(const nlohmann::json& j, ProbeChoice& choice) {
    if (!j.is_object()) throw DecodingError("a remembered probe is not an object");
    const auto a = j.find("address");
    if (a == j.end() || !a->is_string()) throw DecodingError("a remembered probe has no address");
    const auto address = IPv4Address::parse(a->get<std::string>());
    if (!address) throw DecodingError("a remembered probe's address is not valid");
    choice.address = *address;
    choice.name.reset();
    const auto n = j.find("name");
    if (n != j.end() && !n->is_null()) {
        if (!n->is_string()) throw DecodingError("a remembered probe's name is not text");
        choice.name = n->get<std::string>();
    }
}

}  // namespace kestrava
