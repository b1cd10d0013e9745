#pragma once
// The probe under test on 127.0.0.1 at a free port, with the small UDP
// buffers of a loopback run; stopped on every way out of the benchmark.
#include <cstdint>
#include <memory>

#include "ProbeServer/Server/ProbeServer.hpp"

namespace kestrava::bench {

class LoopbackProbe {
public:
    explicit LoopbackProbe(ServerServices services = {}, std::shared_ptr<ProbeLogger> logger = nullptr);
    ~LoopbackProbe();
    LoopbackProbe(const LoopbackProbe&) = delete;
    LoopbackProbe& operator=(const LoopbackProbe&) = delete;

    std::uint16_t port() const { return server_->port(); }

private:
    std::unique_ptr<ProbeServer> server_;
};

}  // namespace kestrava::bench
