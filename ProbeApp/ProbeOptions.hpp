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

// Which mode runs: the tray application is not built yet, so every start is
// headless; --headless and a missing display will keep choosing it.
ProbeMode chooseMode(const ProbeOptions& options);

}  // namespace kestrava
