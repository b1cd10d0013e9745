#include "LoopbackProbe.hpp"

#include <utility>

namespace kestrava::bench {

LoopbackProbe::LoopbackProbe(ServerServices services, std::shared_ptr<ProbeLogger> logger) {
    ProbeServer::Configuration configuration;
    configuration.services = std::move(services);
    configuration.port = 0;
    configuration.bindAddress = IPv4Address(127, 0, 0, 1);
    configuration.udpBufferBytes = 256 * 1024;
    server_ = std::make_unique<ProbeServer>(std::move(configuration), std::move(logger));
    server_->start();
}

LoopbackProbe::~LoopbackProbe() { server_->stop(); }

}  // namespace kestrava::bench
