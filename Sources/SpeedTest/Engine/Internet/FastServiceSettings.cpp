#include "SpeedTest/Engine/Internet/FastServiceSettings.hpp"

#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Engine/Measurement/LossMonitor.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

FastServiceSettings::FastServiceSettings()
    : homeURL(*URL::parse(defaultHomeURL)),
      apiHost(defaultAPIHost),
      serviceName(SpeedTestResult::internetServiceName),
      builtInToken(defaultToken),
      lossAddress(LossMonitor::publicAddress) {}

bool FastServiceSettings::isTokenText(const std::string& text) {
    if (text.empty() || text.size() > 128) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool FastServiceSettings::isHostText(const std::string& text) {
    // A name or dotted address, then an optional decimal port: nothing that
    // could add a path, a query or credentials to the API's URL.
    const std::size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    if (colon == std::string::npos) return true;
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(port) >= 1 && std::stoi(port) <= 65535;
}

FastServiceSettings FastServiceSettings::read(const UserDefaults& defaults) {
    FastServiceSettings settings;
    if (auto text = defaults.string(homeURLKey)) {
        auto url = URL::parse(*text);
        if (url && url->scheme == "https" && !url->host.empty() && (!url->port || *url->port <= 65535))
            settings.homeURL = std::move(*url);
    }
    if (auto text = defaults.string(apiHostKey); text && isHostText(*text)) settings.apiHost = *text;
    if (auto text = defaults.string(serviceNameKey)) {
        bool printable = !text->empty();
        for (unsigned char c : *text)
            if (c < 0x20 || c == 0x7F) printable = false;
        if (printable) settings.serviceName = *text;
    }
    if (auto text = defaults.string(tokenKey); text && isTokenText(*text)) settings.builtInToken = *text;
    if (auto text = defaults.string(lossAddressKey))
        if (auto address = IPv4Address::parse(*text)) settings.lossAddress = *address;
    return settings;
}

}  // namespace kestrava
