#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Base/ProductVersion.hpp"

namespace kestrava {

// The probe with its tray: the application model owning the server, the
// panel opened from a tray icon (or, where the desktop has no tray, shown as
// a normal window at start) and the first-run assistant's window.
class TrayApplication {
public:
    struct Settings {
        std::optional<std::uint16_t> port;
        std::string version = std::string(productVersion());
    };

    // Runs the event loop until the user quits, another copy is found or
    // shouldStop() answers true (asked every 100 ms). Returns the exit code.
    static int run(int& argc, char** argv, const Settings& settings, const std::function<bool()>& shouldStop);
};

}  // namespace kestrava
