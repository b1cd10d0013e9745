#pragma once
#include "Platform/Log/SystemLog.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"
#include "Support/TempFolder.hpp"

#include <cstdlib>
#include <map>
#include <memory>

namespace kestrava::test {

class QuietLog : public SystemLog {
public:
    QuietLog() : SystemLog("kestrava-tests", "servidor") {}
    void write(Type, std::string_view) override {}
};

// Real probes on loopback addresses, all on one port as a network of probes
// would be.
class ProbeFleet {
public:
    ProbeFleet() {
        ::setenv("KESTRAVA_ALLOW_OWN_PROBE", "1", 1);
        logger_ =
            std::make_shared<ProbeLogger>(folder_ / "probe.log", 10'000'000, 2, false, std::make_shared<QuietLog>());
    }
    ~ProbeFleet() {
        for (auto& [a, s] : servers_) s->stop();
        ::unsetenv("KESTRAVA_ALLOW_OWN_PROBE");
    }

    // The first probe picks a free port; the others take the same one.
    void start(IPv4Address address) {
        ProbeServer::Configuration c;
        c.services = standardServices();
        c.port = port_;
        c.bindAddress = address;
        c.idleTimeout = 30;
        c.version = "9.9.9";
        c.udpBufferBytes = 256 * 1024;
        c.reactorThreads = 1;
        c.peerOrigin = std::make_shared<NativePeerOrigin>();
        auto server = std::make_unique<ProbeServer>(std::move(c), logger_);
        server->start();
        port_ = server->port();
        servers_[address] = std::move(server);
    }
    void stop(IPv4Address address) {
        servers_.at(address)->stop();
        servers_.erase(address);
    }
    std::uint16_t port() const { return port_; }

private:
    testing::TempFolder folder_;
    std::shared_ptr<ProbeLogger> logger_;
    std::map<IPv4Address, std::unique_ptr<ProbeServer>> servers_;
    std::uint16_t port_ = 0;
};

inline NetworkContext loopbackContext() {
    NetworkContext c;
    c.interfaceName = "lo";
    c.interfaceIndex = 1;
    c.displayName = "Loopback";
    c.subnet = IPv4Subnet(IPv4Address(127, 0, 0, 1), 8);
    return c;
}

}  // namespace kestrava::test
