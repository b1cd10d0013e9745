#pragma once
#include "SpeedTest/HTTP/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava {

// Where requests go: host and port, with or without TLS.
struct HTTPEndpoint {
    std::string host;  // a name or an address literal, as given
    std::uint16_t port = 80;
    bool useTLS = false;
    // With TLS, accept whatever certificate the server shows. Only for servers
    // on the local network that carry a certificate of their own.
    bool trustAnyCertificate = false;

    // "http" or "https" (any case) with a host; the port defaults by scheme.
    // Nothing for other URLs, or a port beyond 16 bits.
    static std::optional<HTTPEndpoint> from(const URL& url, bool trustAnyCertificate = false);

    // The host alone on the scheme's default port (443 with TLS, 80 without),
    // otherwise host:port.
    std::string hostHeader() const;
    // "http://" or "https://" and the host header.
    std::string description() const;

    friend bool operator==(const HTTPEndpoint&, const HTTPEndpoint&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::HTTPEndpoint> {
    std::size_t operator()(const kestrava::HTTPEndpoint& e) const noexcept;
};
