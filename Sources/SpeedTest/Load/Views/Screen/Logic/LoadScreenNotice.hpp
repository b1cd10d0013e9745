#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "DesignSystem/Logic/NoticeKind.hpp"

namespace kestrava {

// One banner of the load-test screen and the screen's layout and discovery
// choices that go with it.
struct LoadScreenNotice {
    NoticeKind kind = NoticeKind::info;
    std::string title;
    std::string message;

    // The probe answers but has no load test yet.
    static LoadScreenNotice outdatedProbe(std::string_view displayName, const std::optional<std::string>& version);
    static LoadScreenNotice throughputDropped(std::string_view alert);
    // Shown only once a sample shows the target out of reach.
    static std::optional<LoadScreenNotice> aboveCapacity(bool hasSample, std::int64_t lastActive, std::int64_t level,
                                                         std::int64_t maxConnections);
    // Why Start is disabled, when no other notice or card says so.
    static std::optional<LoadScreenNotice> startBlocked(const std::optional<std::string>& startIssue,
                                                        bool explainedElsewhere);

    static bool sideBySide(double width) { return width >= 900; }
    static constexpr double panelWidth = 350;
    // Sooner while no probe is known or one has its port closed.
    static std::chrono::seconds discoveryPause(bool noProbes, bool someBlocked);
};

}  // namespace kestrava
