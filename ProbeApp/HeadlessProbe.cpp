#include "HeadlessProbe.hpp"

#include <chrono>
#include <cstdio>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"

namespace kestrava {

ProbeServer::Configuration HeadlessProbe::defaultConfiguration(const std::string& version) {
    ProbeServer::Configuration configuration;
    configuration.services = standardServices();
    configuration.port = KVTPServer::defaultPort;
    configuration.bindAddress = IPv4Address::any;
    configuration.idleTimeout = static_cast<double>(KVTPServer::idleTimeout.count());
    configuration.version = version;
    configuration.udpBufferBytes = 4 * 1024 * 1024;
    configuration.loadKeepaliveTimeout = static_cast<double>(KVTPServer::Load::keepaliveTimeout.count());
    configuration.peerOrigin = std::make_shared<NativePeerOrigin>();
    return configuration;
}

int HeadlessProbe::run(const Settings& settings, const std::function<bool()>& shouldStop) {
    auto logger = std::make_shared<ProbeLogger>(settings.logFile.empty() ? ProbeLogger::defaultURL() : settings.logFile,
                                                1'000'000, 2, false);
    UserDefaults& defaults = settings.defaults ? *settings.defaults : UserDefaults::standard();
    RecentTestsStore store(defaults);

    ProbeServer::Configuration configuration = defaultConfiguration(settings.version);
    if (settings.port) configuration.port = *settings.port;
    logger->info("Kestrava Probe " + settings.version + " iniciando (modo console)");
    SocketSupport::raiseFileDescriptorLimit(4096);

    ProbeServer server(configuration, logger);
    if (auto restored = store.restore(); restored && !restored->empty()) server.restoreRecentTests(*restored);
    try {
        server.start();
    } catch (const ProbeServer::StartError& error) {
        logger->error(error.what());
        std::fprintf(stderr, "%s\n", error.what());
        logger->close();
        return 1;
    }
    std::fprintf(stderr, "Kestrava Probe ouvindo em TCP e UDP %s:%u\n", configuration.bindAddress.description().c_str(),
                 static_cast<unsigned>(server.port()));

    auto updates = server.statusUpdates();
    while (!shouldStop()) {
        if (auto status = updates->next(std::chrono::milliseconds(100))) (void)store.save(status->recent);
    }
    updates->cancel();
    server.stop();
    (void)store.save(server.status().recent);
    logger->info("Kestrava Probe encerrado");
    logger->close();
    return 0;
}

}  // namespace kestrava
