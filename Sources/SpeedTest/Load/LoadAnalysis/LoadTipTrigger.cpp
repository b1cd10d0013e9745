#include "SpeedTest/Load/LoadAnalysis/LoadTipTrigger.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kestrava {

std::string_view rawValue(LoadTipTrigger trigger) {
    switch (trigger) {
    case LoadTipTrigger::wifiShared: return "wifiShared";
    case LoadTipTrigger::wifiTest: return "wifiTest";
    case LoadTipTrigger::bufferbloat: return "bufferbloat";
    case LoadTipTrigger::packetLoss: return "packetLoss";
    case LoadTipTrigger::throughputDrop: return "throughputDrop";
    case LoadTipTrigger::connectTimeouts: return "connectTimeouts";
    case LoadTipTrigger::connectionDrops: return "connectionDrops";
    case LoadTipTrigger::stalledConnections: return "stalledConnections";
    case LoadTipTrigger::slowResponses: return "slowResponses";
    case LoadTipTrigger::probeCPU: return "probeCPU";
    case LoadTipTrigger::macCPU: return "macCPU";
    case LoadTipTrigger::localPorts: return "localPorts";
    case LoadTipTrigger::allGood: return "allGood";
    }
    return "allGood";
}

std::optional<LoadTipTrigger> loadTipTrigger(std::string_view text) {
    for (auto t : allLoadTipTriggers)
        if (rawValue(t) == text) return t;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const LoadTipTrigger& trigger) { j = std::string(rawValue(trigger)); }

void from_json(const nlohmann::json& j, LoadTipTrigger& trigger) {
    auto t = loadTipTrigger(j.get<std::string>());
    if (!t) throw std::invalid_argument("unknown tip trigger");
    trigger = *t;
}

}  // namespace kestrava
