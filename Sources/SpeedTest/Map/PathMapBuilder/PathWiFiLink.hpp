#pragma once
#include <optional>
#include <string>

#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// This computer's Wi-Fi association, as the client application reports it.
struct PathWiFiLink {
    std::optional<std::string> ssid;
    std::optional<std::string> bssid;
    double rssi = 0;  // dBm
    std::optional<double> noise;
    std::optional<double> txRateMbps;
    int channel = 0;
    std::string bandLabel;  // "2,4 GHz", "5 GHz", …
    int widthMHz = 0;
    std::optional<std::string> generationLabel;
    std::optional<std::string> apVendor;
    std::optional<std::string> apName;
    Quality signalQuality = Quality::critical;

    friend bool operator==(const PathWiFiLink&, const PathWiFiLink&) = default;
};

}  // namespace kestrava
