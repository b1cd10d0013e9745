#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava::load {

// Where the load engine connects and how patient it is; given once, when the
// engine is made. Stored unchanged: the engine applies LoadLimits when it reads it.
struct LoadEngineConfiguration {
    IPv4Address host;
    std::uint16_t port = 0;
    std::optional<std::uint32_t> interfaceIndex;
    std::vector<std::uint8_t> session;  // the probe's 16-byte load-test token
    std::int64_t workerThreads = 1;
    double connectTimeout = 5;  // seconds
    double acceptTimeout = 5;
    double stallTimeout = 10;

    LoadEngineConfiguration() = default;
    LoadEngineConfiguration(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                            std::vector<std::uint8_t> session, std::int64_t workerThreads, double connectTimeout,
                            double acceptTimeout, double stallTimeout)
        : host(host),
          port(port),
          interfaceIndex(interfaceIndex),
          session(std::move(session)),
          workerThreads(workerThreads),
          connectTimeout(connectTimeout),
          acceptTimeout(acceptTimeout),
          stallTimeout(stallTimeout) {}

    friend bool operator==(const LoadEngineConfiguration&, const LoadEngineConfiguration&) = default;
};

}  // namespace kestrava::load
