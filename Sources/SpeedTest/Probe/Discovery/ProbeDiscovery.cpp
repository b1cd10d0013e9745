#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/time.h>

#include "Base/LocalizedCompare.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/SocketCalls.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Discovery/KVTPDiscovery.hpp"
#include "SpeedTest/Probe/Discovery/LocalNetworkRefused.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Sockets/Blocking.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"

namespace kestrava {

namespace {

// How the first sends of one discovery failed.
struct SendFailures {
    std::size_t unreachable = 0;  // no route, network down, interface gone
    std::size_t refused = 0;      // a firewall of this computer
};

// Sends the request to every target and sorts the failures.
SendFailures sendRequests(DatagramSocket& socket, const std::vector<IPv4Address>& targets, std::uint16_t port) {
    const auto request = KVTPDiscovery::request();
    SendFailures failures;
    for (const auto& target : targets) {
        switch (socket.send(request, target, port)) {
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case ENODEV:
        case EADDRNOTAVAIL: ++failures.unreachable; break;
        case EPERM:
        case EACCES: ++failures.refused; break;
        default: break;
        }
    }
    return failures;
}

std::vector<DiscoveredProbe> listen(const std::vector<IPv4Address>& targets,
                                    std::optional<std::uint32_t> interfaceIndex, double seconds, std::uint16_t port,
                                    const StopFlag& stop) {
    const auto socket = DatagramSocket::open(interfaceIndex);
    struct Closer {
        DatagramSocket& socket;
        ~Closer() { socket.close(); }
    } closer{*socket};
    SocketSupport::setOption(socket->fd(), SOL_SOCKET, SO_BROADCAST, 1);
    setSocketTimeout(socket->fd(), SO_RCVTIMEO, ProbeDiscovery::receiveTimeout);

    if (!targets.empty()) {
        const SendFailures failed = sendRequests(*socket, targets, port);
        if (failed.unreachable + failed.refused == targets.size()) {
            if (failed.refused > 0) throw LocalNetworkRefused();
            throw ProbeFailure::unreachable("A rede local");
        }
    }

    const UptimeInstant start = UptimeClock::now();
    const kestrava::Duration span = waitFromSeconds(seconds);
    const UptimeInstant deadline = start + span;
    const auto resendAfter = std::chrono::duration_cast<kestrava::Duration>(span * ProbeDiscovery::resendShare);
    bool resent = false;
    std::array<std::uint8_t, 4096> buffer{};
    std::map<std::uint32_t, DiscoveredProbe> heard;
    for (;;) {
        const UptimeInstant now = UptimeClock::now();
        if (now >= deadline) break;
        if (stop.isSet()) throw ProbeCancelled();
        if (!resent && now - start > resendAfter) {
            resent = true;
            (void)sendRequests(*socket, targets, port);
        }
        const auto outcome = socket->receive(buffer);
        const auto* received = std::get_if<ReceiveOutcome::Received>(&outcome.value);
        if (!received) continue;
        auto probe = KVTPDiscovery::probe(received->sender, std::span(buffer.data(), received->count), port);
        if (probe) heard.insert_or_assign(received->sender.raw, std::move(*probe));
    }
    std::vector<DiscoveredProbe> probes;
    probes.reserve(heard.size());
    for (auto& [_, probe] : heard) probes.push_back(std::move(probe));
    ProbeDiscovery::sort(probes);
    return probes;
}

}  // namespace

std::vector<IPv4Address> ProbeDiscovery::targets(const NetworkContext& context) {
    std::vector<IPv4Address> out{IPv4Address::broadcast};
    if (context.subnet && context.subnet->prefixLength() < 31) {
        const IPv4Address directed = context.subnet->broadcast();
        if (directed != IPv4Address::broadcast) out.push_back(directed);
    }
    return out;
}

std::vector<DiscoveredProbe> ProbeDiscovery::discover(const std::vector<IPv4Address>& targets,
                                                      std::optional<std::uint32_t> interfaceIndex, Duration duration,
                                                      std::uint16_t port, std::stop_token stop) {
    return Blocking::run(
        [&](const std::shared_ptr<StopFlag>& flag) {
            return listen(targets, interfaceIndex, duration.count(), port, *flag);
        },
        std::move(stop));
}

std::vector<DiscoveredProbe> ProbeDiscovery::discover(const NetworkContext& context, Duration duration,
                                                      std::uint16_t port, std::stop_token stop) {
    const std::optional<std::uint32_t> index =
        context.interfaceIndex != 0 ? std::optional<std::uint32_t>(context.interfaceIndex) : std::nullopt;
    return removingOwn(discover(targets(context), index, duration, port, std::move(stop)));
}

std::vector<DiscoveredProbe> ProbeDiscovery::removingOwn(std::vector<DiscoveredProbe> probes) {
    if (const char* allow = std::getenv(allowOwnVariable); allow && std::strcmp(allow, "1") == 0) return probes;
    std::vector<IPv4Address> own;
    for (const auto& interface : InterfaceInventory::snapshot())
        for (const auto& subnet : interface.ipv4) own.push_back(subnet.address);
    return removingOwn(std::move(probes), own);
}

std::vector<DiscoveredProbe> ProbeDiscovery::removingOwn(std::vector<DiscoveredProbe> probes,
                                                         const std::vector<IPv4Address>& own) {
    std::erase_if(probes, [&](const DiscoveredProbe& p) {
        // The inventory leaves loopback out; an answer from it is this computer all the same.
        return (p.address.raw >> 24) == 127 || std::find(own.begin(), own.end(), p.address) != own.end();
    });
    return probes;
}

void ProbeDiscovery::sort(std::vector<DiscoveredProbe>& probes) {
    std::stable_sort(probes.begin(), probes.end(), [](const DiscoveredProbe& a, const DiscoveredProbe& b) {
        return localizedCompare(a.displayName(), b.displayName()) < 0;
    });
}

}  // namespace kestrava
