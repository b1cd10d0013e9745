#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// The probe's command line.
struct ProbeOptions {
    // --headless: no tray icon, the server alone until SIGTERM or SIGINT.
    bool headless = false;
    // --port N: the TCP and UDP port instead of 47474 (0 picks a free one).
    std::optional<std::uint16_t> port;
    bool help = false;

    // Throws std::invalid_argument with the Portuguese text for the user.
    static ProbeOptions parse(const std::vector<std::string>& arguments);
    static std::string usage();
};

enum class ProbeMode { headless, tray };

// Which mode runs: headless with --headless or when no display is set
// (neither DISPLAY nor WAYLAND_DISPLAY), else the tray application.
ProbeMode chooseMode(const ProbeOptions& options);

}  // namespace kestrava
