#include "SpeedTest/Views/Speed/Logic/ComparisonChip.hpp"

#include "LanCore/Formatting/Fmt.hpp"

#include <cmath>

namespace kestrava {

std::optional<ComparisonChip> ComparisonChip::make(const std::string& label, std::optional<double> current,
                                                   std::optional<double> previous, bool higherIsBetter,
                                                   const std::function<std::string(double)>& format) {
    if (!current || !previous || !(*previous > 0) || !std::isfinite(*current) || !std::isfinite(*previous))
        return std::nullopt;
    ComparisonChip chip;
    chip.label = label;
    chip.change = (*current - *previous) / *previous * 100;
    if (std::fabs(chip.change) < 3) {
        chip.state = State::equal;
        chip.symbol = "equal";
    } else {
        const bool good = higherIsBetter ? chip.change >= 0 : chip.change <= 0;
        chip.state = good ? State::good : State::bad;
        chip.symbol = chip.change > 0 ? "arrow.up.right" : "arrow.down.right";
    }
    const std::string sign = chip.change >= 0 ? "+" : std::string(Fmt::minus);
    chip.text = label + " " + sign + Fmt::number(std::fabs(chip.change), 0) + "%";
    chip.tooltip = label + ": antes " + format(*previous) + ", agora " + format(*current);
    return chip;
}

std::vector<ComparisonChip> ComparisonChip::chips(const SpeedTestResult& current, const SpeedTestResult& previous) {
    auto speed = [](double v) { return Fmt::speed(v); };
    std::vector<ComparisonChip> out;
    auto add = [&](std::optional<ComparisonChip> chip) {
        if (chip) out.push_back(std::move(*chip));
    };
    add(make("Download", current.downloadMbps(), previous.downloadMbps(), true, speed));
    add(make("Upload", current.uploadMbps(), previous.uploadMbps(), true, speed));
    add(make("Ping", current.idle ? std::optional(current.idle->ms) : std::nullopt,
             previous.idle ? std::optional(previous.idle->ms) : std::nullopt, false,
             [](double v) { return Fmt::ms(v); }));
    return out;
}

std::string ComparisonChip::caption(const SpeedTestResult& previous) {
    return "Comparado ao teste anterior (" + Fmt::dateTime(previous.date()) + ", " + previous.interface.displayName +
           ")";
}

}  // namespace kestrava
