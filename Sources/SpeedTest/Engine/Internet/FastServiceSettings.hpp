#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/HTTP/URL.hpp"

#include <string>

namespace kestrava {

class UserDefaults;

// Where the public speed-test service lives and how the client introduces
// itself: read from the user defaults, each value falling back to its
// built-in default when missing or unusable.
struct FastServiceSettings {
    static constexpr const char* homeURLKey = "speedtest.internet.homeURL";
    static constexpr const char* apiHostKey = "speedtest.internet.apiHost";
    static constexpr const char* serviceNameKey = "speedtest.internet.serviceName";
    static constexpr const char* tokenKey = "speedtest.internet.token";
    static constexpr const char* lossAddressKey = "speedtest.internet.lossAddress";

    static constexpr const char* defaultHomeURL = "https://fast.com/";
    static constexpr const char* defaultAPIHost = "api.fast.com";
    // Used only when the web page yields no token; the page's own token wins.
    static constexpr const char* defaultToken = "KestravaBuiltInApplicationToken0";

    URL homeURL;              // the web page (https)
    std::string apiHost;      // host of the server-list API, optionally with ":port"
    std::string serviceName;  // the name users know the service by
    std::string builtInToken;
    IPv4Address lossAddress;  // the public address the loss watch echoes

    // Every value at its default.
    FastServiceSettings();

    // A stored value that is not text, not of the right form (an https URL,
    // a host name with an optional port, a token of 1 to 128 ASCII letters and
    // digits, a dotted address) reads as the default.
    static FastServiceSettings read(const UserDefaults& defaults);

    static bool isTokenText(const std::string& text);
    static bool isHostText(const std::string& text);
};

}  // namespace kestrava
