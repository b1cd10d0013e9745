#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ProbeServer/Server/ProbeServer.hpp"

namespace kestrava {

class UserDefaults;

// The probe without its tray: the server with the application's default
// configuration, the rotating log, and the recent tests restored from and saved
// to the user defaults, until asked to stop.
class HeadlessProbe {
public:
    struct Settings {
        std::optional<std::uint16_t> port;
        std::string version = std::string(productVersion());
        std::filesystem::path logFile;     // the default log when empty
        UserDefaults* defaults = nullptr;  // UserDefaults::standard() when null
    };

    // The application's configuration: port 47474, all interfaces, 60 s idle,
    // 4 MiB UDP buffers, 6 s load keep-alive, automatic reactors and limits,
    // and the probe-to-probe origin as the peer provider.
    static ProbeServer::Configuration defaultConfiguration(const std::string& version);

    // Runs until shouldStop() answers true (asked every 100 ms). Returns the
    // process's exit code: 0 after a clean stop, 1 when the server did not start.
    static int run(const Settings& settings, const std::function<bool()>& shouldStop);
};

}  // namespace kestrava
