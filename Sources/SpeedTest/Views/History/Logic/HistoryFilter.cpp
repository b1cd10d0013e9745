#include "SpeedTest/Views/History/Logic/HistoryFilter.hpp"

#include <unordered_set>

#include "LanCore/Interfaces/NetworkContext.hpp"

namespace kestrava {

std::string_view HistoryFilter::rawValue(Kind kind) noexcept {
    switch (kind) {
    case Kind::internet: return "internet";
    case Kind::lan: return "lan";
    case Kind::all: break;
    }
    return "all";
}

std::string_view HistoryFilter::title(Kind kind) noexcept {
    switch (kind) {
    case Kind::internet: return "Internet";
    case Kind::lan: return "Rede local";
    case Kind::all: break;
    }
    return "Todos";
}

bool HistoryFilter::keeps(const SpeedTestResult& result) const {
    if (kind == Kind::internet && result.kind() != SpeedTestKind::internet) return false;
    if (kind == Kind::lan && result.kind() != SpeedTestKind::lan) return false;
    return !interface || result.interface.bsdName == *interface;
}

std::vector<SpeedTestResult> HistoryFilter::apply(const std::vector<SpeedTestResult>& results) const {
    std::vector<SpeedTestResult> kept;
    for (const auto& result : results)
        if (keeps(result)) kept.push_back(result);
    return kept;
}

std::vector<SpeedTestResult::InterfaceInfo> HistoryFilter::interfaces(const std::vector<SpeedTestResult>& results) {
    std::vector<SpeedTestResult::InterfaceInfo> list;
    std::unordered_set<std::string> seen;
    for (const auto& result : results)
        if (seen.insert(result.interface.bsdName).second) list.push_back(result.interface);
    return list;
}

std::string HistoryFilter::countText(std::size_t count) {
    return count == 1 ? std::string("1 teste") : std::to_string(count) + " testes";
}

std::string HistoryFilter::interfaceLabel(const SpeedTestResult::InterfaceInfo& interface) {
    return NetworkContext::label(interface.displayName, interface.bsdName);
}

}  // namespace kestrava
