#include "SpeedTest/HTTP/HTTPEndpoint.hpp"

#include "Base/HashCombine.hpp"
#include "SpeedTest/HTTP/HTTPText.hpp"

#include <functional>

namespace kestrava {

std::optional<HTTPEndpoint> HTTPEndpoint::from(const URL& url, bool trustAnyCertificate) {
    const std::string scheme = detail::asciiLower(url.scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (url.host.empty()) return std::nullopt;
    HTTPEndpoint endpoint;
    endpoint.host = url.host;
    endpoint.useTLS = scheme == "https";
    if (url.port) {
        if (*url.port > 65535) return std::nullopt;
        endpoint.port = static_cast<std::uint16_t>(*url.port);
    } else {
        endpoint.port = endpoint.useTLS ? 443 : 80;
    }
    endpoint.trustAnyCertificate = trustAnyCertificate;
    return endpoint;
}

std::string HTTPEndpoint::hostHeader() const {
    if (port == (useTLS ? 443 : 80)) return host;
    return host + ":" + std::to_string(port);
}

std::string HTTPEndpoint::description() const { return (useTLS ? "https://" : "http://") + hostHeader(); }

}  // namespace kestrava

std::size_t std::hash<kestrava::HTTPEndpoint>::operator()(const kestrava::HTTPEndpoint& e) const noexcept {
    std::size_t seed = 0;
    kestrava::hashCombine(seed, e.host);
    kestrava::hashCombine(seed, e.port);
    kestrava::hashCombine(seed, e.useTLS);
    kestrava::hashCombine(seed, e.trustAnyCertificate);
    return seed;
}
