#pragma once
#include "SpeedTest/HTTP/URL.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// One test server the service handed out.
struct FastTarget {
    URL url;  // http or https, as the service gave it
    std::optional<std::string> city;
    std::optional<std::string> country;
    friend bool operator==(const FastTarget&, const FastTarget&) = default;
};

// What the service says about the client.
struct FastClientInfo {
    std::optional<std::string> ip;
    std::optional<std::string> asn;
    std::optional<std::string> isp;
    std::optional<std::string> city;
    std::optional<std::string> country;
    friend bool operator==(const FastClientInfo&, const FastClientInfo&) = default;
};

// The service's answer; targets in its order, never empty once parsed.
struct FastServerList {
    FastClientInfo client;
    std::vector<FastTarget> targets;
    friend bool operator==(const FastServerList&, const FastServerList&) = default;
};

}  // namespace kestrava
