#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// What in a run selects a group of improvement tips.
enum class LoadTipTrigger {
    wifiShared,
    wifiTest,
    bufferbloat,
    packetLoss,
    throughputDrop,
    connectTimeouts,
    connectionDrops,
    stalledConnections,
    slowResponses,
    probeCPU,
    macCPU,
    localPorts,
    allGood
};

inline constexpr std::array<LoadTipTrigger, 13> allLoadTipTriggers{
    LoadTipTrigger::wifiShared,      LoadTipTrigger::wifiTest,
    LoadTipTrigger::bufferbloat,     LoadTipTrigger::packetLoss,
    LoadTipTrigger::throughputDrop,  LoadTipTrigger::connectTimeouts,
    LoadTipTrigger::connectionDrops, LoadTipTrigger::stalledConnections,
    LoadTipTrigger::slowResponses,   LoadTipTrigger::probeCPU,
    LoadTipTrigger::macCPU,          LoadTipTrigger::localPorts,
    LoadTipTrigger::allGood};

std::string_view rawValue(LoadTipTrigger trigger);
// Exact case; anything else is none.
std::optional<LoadTipTrigger> loadTipTrigger(std::string_view text);

void to_json(nlohmann::json& j, const LoadTipTrigger& trigger);
void from_json(const nlohmann::json& j, LoadTipTrigger& trigger);

}  // namespace kestrava
