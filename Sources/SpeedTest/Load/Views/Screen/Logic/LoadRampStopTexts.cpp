#include "SpeedTest/Load/Views/Screen/Logic/LoadRampStopTexts.hpp"

#include <algorithm>
#include <array>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"

namespace kestrava {

namespace {

constexpr std::array<std::int64_t, 7> churnLimits{100, 250, 500, 1000, 2000, 3000, 5000};
constexpr std::array<std::int64_t, 11> concurrentLimits{100,  250,  500,   1000,  2000, 3000,
                                                        5000, 7500, 10000, 15000, 20000};

}  // namespace

std::vector<std::int64_t> LoadRampStopTexts::rampLimitOptions(LoadModeChoice mode, std::int64_t storedLimit,
                                                              std::int64_t cap) {
    std::vector<std::int64_t> out;
    if (mode == LoadModeChoice::churn)
        out.assign(churnLimits.begin(), churnLimits.end());
    else
        std::copy_if(concurrentLimits.begin(), concurrentLimits.end(), std::back_inserter(out),
                     [cap](std::int64_t v) { return v <= cap; });
    // The stored limit is always offered, so the picker never shows blank.
    if (std::find(out.begin(), out.end(), storedLimit) == out.end()) {
        out.push_back(storedLimit);
        std::sort(out.begin(), out.end());
    }
    return out;
}

std::string LoadRampStopTexts::stepItem(std::int64_t step) { return "+" + Fmt::integer(step); }

std::string LoadRampStopTexts::intervalItem(std::int64_t seconds) {
    return Fmt::duration(static_cast<double>(seconds));
}

std::string LoadRampStopTexts::limitItem(LoadModeChoice mode, std::int64_t limit) {
    return Fmt::integer(limit) + (mode == LoadModeChoice::churn ? " conexões/s" : " conexões");
}

std::string LoadRampStopTexts::failureItem(double percent) { return Fmt::percent(percent, percent < 1 ? 1 : 0); }

std::string LoadRampStopTexts::latencyItem(double milliseconds) { return "+" + Fmt::ms(milliseconds); }

std::string LoadRampStopTexts::durationItem(std::int64_t minutes) { return LoadFormat::duration(minutes); }

std::string_view LoadRampStopTexts::holdButton(bool paused) { return paused ? "Retomar a rampa" : "Segurar aqui"; }

std::string_view LoadRampStopTexts::holdSymbol(bool paused) { return paused ? "play.fill" : "pause.fill"; }

std::string_view LoadRampStopTexts::holdStatus(bool paused) { return paused ? "segurando (sustentação)" : "subindo"; }

}  // namespace kestrava
