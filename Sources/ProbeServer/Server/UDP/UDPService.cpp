#include "ProbeServer/Server/UDP/UDPService.hpp"

#include "Platform/SystemErrorText.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "ProbeServer/Engine/HostInfo/HostInfoProvider.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava {

namespace {

constexpr std::array<std::uint8_t, 4> discoveryTag{'K', 'V', 'Q', 'D'};
constexpr std::array<std::uint8_t, 4> echoTag{'K', 'V', 'Q', 'E'};

bool hasTag(ByteView datagram, const std::array<std::uint8_t, 4>& tag) noexcept {
    return datagram.size() >= 4 && std::equal(tag.begin(), tag.end(), datagram.begin());
}

}  // namespace

UDPService::Kind UDPService::kind(ByteView datagram) noexcept {
    if (datagram.size() < 4) return Kind::none;
    if (hasTag(datagram, discoveryTag)) return datagram.size() >= 5 && datagram[4] != 0 ? Kind::discovery : Kind::none;
    if (hasTag(datagram, echoTag))
        return datagram.size() >= echoMinimum && datagram.size() <= echoMaximum ? Kind::echo : Kind::none;
    if (hasTag(datagram, KVTPServer::Magic::registerBytes))
        return datagram.size() == registrationSize ? Kind::registration : Kind::none;
    if (hasTag(datagram, KVTPServer::Magic::testBytes))
        return datagram.size() >= UDPTestPacket::headerSize ? Kind::testPacket : Kind::none;
    return Kind::none;
}

ReplyRoute UDPService::replyRoute(const ReceivedDatagram& datagram, bool destinationIsLocal) noexcept {
    if (!datagram.destination.isUnspecified() && destinationIsLocal) return ReplyRoute{0, datagram.destination};
    return ReplyRoute{datagram.interfaceIndex, IPv4Address::any};
}

JSON UDPService::announcement(const ProbeHostInfo& info, const std::string& ip, std::uint16_t port, bool busy) {
    JSON::Array features;
    for (const std::string& feature : ProbeHostInfo::features(info.load.has_value(), info.peer))
        features.push_back(JSON::string(feature));
    return JSON::object({
        {"name", JSON::string(info.name)},
        {"version", JSON::string(info.version)},
        {"os", JSON::string(info.osShort)},
        {"ip", JSON::string(ip)},
        {"tcpPort", JSON::uinteger(port)},
        {"busy", JSON::boolean(busy)},
        {"protocol", JSON::integer(1)},
        {"features", JSON::array(std::move(features))},
    });
}

bool UDPService::isRefusal(std::int32_t error) noexcept {
    return error == EACCES || error == ENETUNREACH || error == EHOSTUNREACH || error == EPERM;
}

bool UDPService::logsRefusal(std::uint64_t countBefore) noexcept {
    return countBefore == 0 || (countBefore >= 64 && std::has_single_bit(countBefore));
}

std::string UDPService::errorText(std::int32_t error) { return systemErrorText(error); }

void UDPService::noteRefusal(ServerCore& core, std::int32_t error) {
    noteRefusal(core.refusedReplies, core.logger(), error);
}

void UDPService::noteRefusal(std::atomic<std::uint64_t>& refused, ProbeLogger* logger, std::int32_t error) {
    if (!isRefusal(error)) return;
    const std::uint64_t before = refused.fetch_add(1);
    if (logsRefusal(before) && logger)
        logger->warning("O Linux recusou uma resposta UDP (" + errorText(error) +
                        "): confira se o firewall deste computador (nftables ou iptables) libera o Kestrava Probe.");
}

UDPService::UDPService(std::size_t limiterSources)
    : data_(dataBufferSize),
      control_(controlBufferSize),
      discoveryLimiter_(5, 10, limiterSources),
      echoLimiter_(1'000, 1'000, limiterSources) {}

void UDPService::run(ServerCore& core) {
    UDPService service(
        static_cast<std::size_t>(std::max<std::int64_t>(1, core.configuration().limits.udpLimiterSources)));
    const auto& stop = core.stopFlag();
    while (!stop->isSet()) {
        const auto datagram = core.udp().receive(service.data(), service.control());
        if (stop->isSet()) break;
        if (!datagram) continue;
        service.handle(core, *datagram);
    }
}

void UDPService::handle(ServerCore& core, const ReceivedDatagram& datagram) {
    const ByteView bytes(data_.data(), std::min(datagram.length, data_.size()));
    switch (kind(bytes)) {
    case Kind::discovery: discovery(core, datagram); break;
    case Kind::echo: echo(core, datagram); break;
    case Kind::registration: registration(core, datagram); break;
    case Kind::testPacket: testPacket(core, datagram); break;
    case Kind::none: break;
    }
}

ReplyRoute UDPService::routeFor(const ReceivedDatagram& datagram, bool& destinationIsLocal) {
    // Every 127/8 address is this machine's own, though only 127.0.0.1 is listed
    // on the loopback interface: an answer to 127.0.0.2 must come from there.
    destinationIsLocal =
        !datagram.destination.isUnspecified() &&
        (datagram.destination.isLoopback() || addresses_.contains(datagram.destination, datagram.received));
    return replyRoute(datagram, destinationIsLocal);
}

void UDPService::discovery(ServerCore& core, const ReceivedDatagram& datagram) {
    if (!discoveryLimiter_.allow(IPv4Address(datagram.from.sin_addr).raw, UptimeClock::now())) return;
    bool local = false;
    const ReplyRoute route = routeFor(datagram, local);
    const ProbeHostInfo info = core.hostInfo().cachedSnapshot();
    std::string ip;
    if (local) {
        ip = datagram.destination.description();
    } else {
        // Before the first inventory there is no address to name; the
        // client also sees where the answer came from.
        ip = info.announceIP(datagram.interfaceIndex).value_or(IPv4Address::any.description());
    }
    const bool busy = core.testLock.with([](const std::optional<TestLock>& held) { return held.has_value(); });

    Bytes out;
    out.reserve(256);
    out.insert(out.end(), KVTPServer::Magic::announce.begin(), KVTPServer::Magic::announce.end());
    announcement(info, ip, core.port(), busy).write(out);
    const std::int32_t error = core.udp().send(out, datagram.from, route);
    if (error == 0)
        core.discoveries.fetch_add(1);
    else
        noteRefusal(core, error);
}

void UDPService::echo(ServerCore& core, const ReceivedDatagram& datagram) {
    if (!echoLimiter_.allow(IPv4Address(datagram.from.sin_addr).raw, UptimeClock::now())) return;
    bool local = false;
    const ReplyRoute route = routeFor(datagram, local);
    const std::int32_t error = core.udp().send(ByteView(data_.data(), datagram.length), datagram.from, route);
    if (error == 0)
        core.echoes.fetch_add(1);
    else
        noteRefusal(core, error);
}

void UDPService::registration(ServerCore& core, const ReceivedDatagram& datagram) {
    const SessionToken token = SessionToken::load(data_.data() + 4);
    const SessionEntryRef entry = core.session(token);
    if (!entry) return;
    // The stream goes only to the client that owns the session: a token seen
    // by anyone else must not aim a download at another host.
    const IPv4Address sender(datagram.from.sin_addr);
    if (sender != entry->peer) {
        core.logDebug("Registro UDP de " + sender.description() + " para a sessão de " + entry->peer.description() +
                      ": ignorado");
        return;
    }
    bool local = false;
    const ReplyRoute route = routeFor(datagram, local);
    entry->storeRegistration(UDPRegistration{datagram.from, route, UptimeClock::now()});
    const std::int32_t error = core.udp().send(ByteView(data_.data(), registrationSize), datagram.from, route);
    if (error != 0) noteRefusal(core, error);
    entry->queue->post(SessionEvent{SessionEvent::UDPRegistered{}});
}

void UDPService::testPacket(ServerCore& core, const ReceivedDatagram& datagram) {
    const auto packet = UDPTestPacket::parse(ByteView(data_.data(), datagram.length));
    if (!packet) return;
    const UptimeInstant now = UptimeClock::now();
    core.udpUpload.with([&](std::optional<UDPUploadState>& upload) {
        if (!upload || !(upload->session == packet->session)) return;
        upload->counter.add(packet->seq, packet->sentNs, nanosecondsOf(datagram.received),
                            static_cast<std::int64_t>(datagram.length));
        upload->lastArrival = now;
    });
}

}  // namespace kestrava
