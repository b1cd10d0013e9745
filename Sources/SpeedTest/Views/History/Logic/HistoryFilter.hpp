#pragma once
#include <optional>
#include <string>
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// Which stored tests the history screen shows: by kind and by the interface's
// BSD name. The history's order (newest first) is kept.
struct HistoryFilter {
    enum class Kind { all, internet, lan };
    static constexpr Kind allKinds[] = {Kind::all, Kind::internet, Kind::lan};
    static std::string_view rawValue(Kind kind) noexcept;
    static std::string_view title(Kind kind) noexcept;

    Kind kind = Kind::all;
    std::optional<std::string> interface;  // nullopt: every interface

    bool keeps(const SpeedTestResult& result) const;
    std::vector<SpeedTestResult> apply(const std::vector<SpeedTestResult>& results) const;

    // One entry per BSD name in the whole history, as its newest test records it.
    static std::vector<SpeedTestResult::InterfaceInfo> interfaces(const std::vector<SpeedTestResult>& results);
    // "1 teste", "0 testes", "2000 testes".
    static std::string countText(std::size_t count);
    // "Wi-Fi (wlan0)".
    static std::string interfaceLabel(const SpeedTestResult::InterfaceInfo& interface);
};

}  // namespace kestrava
