#include "SpeedTest/Probe/Origin/NativePeerLink.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Peer/PeerOriginError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Probe/Origin/PeerOriginLimits.hpp"
#include "SpeedTest/Probe/Origin/PeerRequestFields.hpp"
#include "SpeedTest/Probe/Protocol/BigEndian.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {
using detail::PeerOriginLimits;

struct NativePeerLink::Private {};

namespace {

using nlohmann::json;

std::vector<std::uint8_t> bytesOf(const json& object) {
    const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace);
    return {text.begin(), text.end()};
}

std::string_view kindWord(InterfaceKind kind) {
    switch (kind) {
    case InterfaceKind::wifi: return "wifi";
    case InterfaceKind::ethernet: return "ethernet";
    default: return "other";
    }
}

}  // namespace

std::string NativePeerLink::unreachableTarget(const std::string& target, const std::exception& failure) {
    if (const auto* f = dynamic_cast<const ProbeFailure*>(&failure)) {
        switch (f->kind()) {
        // These already open with the target ("… recusou a conexão: …").
        case ProbeFailure::Kind::refused:
        case ProbeFailure::Kind::timeout: return "O Probe de destino " + std::string(f->what());
        case ProbeFailure::Kind::unreachable: return "O Probe de destino " + target + " está inalcançável da origem.";
        default: break;
        }
    }
    std::string detail = failure.what();
    if (detail.starts_with(target + ": ")) detail.erase(0, target.size() + 2);
    while (detail.ends_with('.')) detail.pop_back();
    if (detail.empty()) return "Não foi possível conectar ao Probe de destino " + target + ".";
    return "Não foi possível conectar ao Probe de destino " + target + " (" + detail + ").";
}

// ---------------------------------------------------------------- opening

NativePeerLink::NativePeerLink(Private, IPv4Address host, std::uint16_t port, std::shared_ptr<TCPSocket> control,
                               Emit emit, Ended ended)
    : host_(host), port_(port), control_(std::move(control)), emit_(std::move(emit)), ended_(std::move(ended)) {}

std::shared_ptr<NativePeerLink> NativePeerLink::open(IPv4Address host, std::uint16_t port, Emit emit, Ended ended) {
    std::shared_ptr<TCPSocket> control;
    try {
        control = TCPSocket::connect(host, port, std::nullopt, PeerOriginLimits::connectTimeout,
                                     std::make_shared<StopFlag>());
        const int fd = control->fd();
        SocketSupport::setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        setSocketTimeout(fd, SO_SNDTIMEO, PeerOriginLimits::sendTimeoutSeconds);
        setSocketTimeout(fd, SO_RCVTIMEO, PeerOriginLimits::receiveTimeoutMs / 1000.0);
        const auto opening = KVTPPreamble::opening('C');
        writeAll(*control, opening);
    } catch (const std::exception& failure) {
        throw PeerOriginError(unreachableTarget(host.description() + ":" + std::to_string(port), failure));
    }

    auto link =
        std::make_shared<NativePeerLink>(Private{}, host, port, std::move(control), std::move(emit), std::move(ended));
    link->echo_ = std::make_unique<EchoChannel>(host, port, link->emit_);
    link->ready_ = link->readyMessage();
    link->echo_->start();
    NativePeerLink* raw = link.get();
    link->threads_.spawn("Kestrava.probe.origem.controle", QualityOfService::userInitiated, [raw] { raw->readLoop(); });
    return link;
}

NativePeerLink::~NativePeerLink() {
    // Normally close() came first; otherwise nothing may be left running.
    readerStop_.set();
    closing_->set();
    control_->shutdown();
    if (echo_) echo_->requestStop();
}

std::string NativePeerLink::localJSON(IPv4Address ip, const std::vector<NetInterface>& inventory) {
    json local = json::object();
    local["ip"] = ip.description();
    for (const NetInterface& interface : inventory) {
        const bool carries = std::any_of(interface.ipv4.begin(), interface.ipv4.end(),
                                         [&](const IPv4Subnet& subnet) { return subnet.address == ip; });
        if (!carries) continue;
        // As in the welcome's interfaces, which the client reads it as: the
        // system's name, then the name shown to the user.
        local["name"] = interface.bsdName;
        local["description"] = interface.displayName;
        local["kind"] = kindWord(interface.kind);
        if (interface.linkSpeedBitsPerSecond)
            local["linkMbps"] = static_cast<double>(*interface.linkSpeedBitsPerSecond) / 1e6;
        const auto primary = interface.primarySubnet();
        local["prefix"] = primary ? primary->prefixLength() : 24;
        break;
    }
    return local.dump();
}

std::vector<std::uint8_t> NativePeerLink::readyMessage() {
    json local = json::object();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(control_->fd(), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET)
        local = json::parse(localJSON(IPv4Address(ntohl(address.sin_addr.s_addr)), InterfaceInventory::snapshot()));
    const load::LoadLocalCapacity capacity = load::LoadEngine::localCapacity();
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return bytesOf(json{{"type", "peerReady"},
                        {"local", local},
                        {"cpuCount", processors > 0 ? processors : 1},
                        {"loadCapacity",
                         {{"fileDescriptors", capacity.fileDescriptors},
                          {"ephemeralPorts", capacity.ephemeralPorts},
                          {"maxConnections", capacity.maxConnections}}}});
}

// ---------------------------------------------------------------- relay

std::vector<std::uint8_t> NativePeerLink::relayed(std::span<const std::uint8_t> frame) {
    static constexpr std::string_view head = "{\"type\":\"peerMessage\",\"message\":";
    std::vector<std::uint8_t> bytes(head.size() + frame.size() + 1);
    std::memcpy(bytes.data(), head.data(), head.size());
    if (!frame.empty()) std::memcpy(bytes.data() + head.size(), frame.data(), frame.size());
    bytes.back() = '}';
    return bytes;
}

void NativePeerLink::readLoop() {
    // Exactly size bytes; false on end of stream, an error or an overdue frame.
    const auto readExactly = [&](std::uint8_t* out, std::size_t size) {
        std::size_t have = 0;
        UptimeInstant firstAt{};
        while (have < size) {
            if (readerStop_.isSet()) return false;
            const ssize_t n = control_->receive(out + have, size - have);
            if (n > 0) {
                if (have == 0) firstAt = UptimeClock::now();
                have += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (have > 0 && UptimeClock::now() - firstAt >= PeerOriginLimits::frame) return false;
        }
        return true;
    };
    std::vector<std::uint8_t> body;
    while (!readerStop_.isSet()) {
        std::uint8_t header[4];
        if (!readExactly(header, sizeof header)) break;
        const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                     (std::uint32_t{header[2]} << 8) | header[3];
        if (length == 0 || length > PeerOriginLimits::maxFrame) break;
        body.resize(length);
        if (!readExactly(body.data(), length)) break;
        inspect(body);
        auto message = relayed(body);
        if (message.size() > PeerOriginLimits::maxFrame) {
            // The client could not read such a frame: it hears why instead.
            error("O Probe de destino mandou uma mensagem de " + std::to_string(length) +
                  " bytes, que passa do limite de 65536 bytes do controle ao ser repassada; ela foi descartada.");
            continue;
        }
        emit_(std::move(message));
    }
    if (readerStop_.isSet()) return;
    emitObject(json{{"type", "peerClosed"}});
    if (ended_) ended_();
}

void NativePeerLink::inspect(std::span<const std::uint8_t> frame) {
    const json object = json::parse(frame.begin(), frame.end(), nullptr, false);
    if (!object.is_object()) return;
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) return;
    if (*type == "welcome") {
        const auto session = object.find("session");
        if (session == object.end() || !session->is_string()) return;
        std::lock_guard lock(stateMutex_);
        state_.session = KVTPSession::fromHex(session->get<std::string>());
    } else if (*type == "started") {
        std::shared_ptr<LocalTCPPlane> upload;
        {
            std::lock_guard lock(stateMutex_);
            const UptimeInstant now = UptimeClock::now();
            if (state_.tcp) {
                state_.tcp->startedAt = now;
                if (state_.tcp->direction == SpeedDirection::upload) upload = state_.tcp->plane;
            } else if (state_.tcpOpening) {
                state_.startedWhileOpening = now;
            }
        }
        if (upload) upload->startSending();
    }
}

bool NativePeerLink::writeToTarget(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> frame(4 + body.size());
    kvtp::BigEndian::write(static_cast<std::uint32_t>(body.size()), frame, 0);
    if (!body.empty()) std::memcpy(frame.data() + 4, body.data(), body.size());
    std::lock_guard lock(sendMutex_);
    try {
        writeAll(*control_, frame);
        lastWriteNs_ = nanosecondsOf(UptimeClock::now());
        return true;
    } catch (...) {
        return false;
    }
}

void NativePeerLink::keepTargetAwake() {
    const UptimeInstant now = UptimeClock::now();
    if (now - instantFromNanoseconds(lastWriteNs_.load()) < PeerOriginLimits::targetKeepalive) return;
    static constexpr std::string_view keepalive = R"({"type":"keepalive"})";
    // A failed write needs nothing here: the reader sees the end and says so.
    (void)writeToTarget(std::span(reinterpret_cast<const std::uint8_t*>(keepalive.data()), keepalive.size()));
}

void NativePeerLink::emitObject(const json& object) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = bytesOf(object);
    } catch (...) {
        return;  // nothing the link builds should fail; if it does, the message is dropped
    }
    emit_(std::move(bytes));
}

void NativePeerLink::error(const std::string& message) {
    emitObject(json{{"type", "error"}, {"code", "peer"}, {"message", message}});
}

void NativePeerLink::background(std::function<void(const std::shared_ptr<NativePeerLink>&)> job) {
    auto self = shared_from_this();
    try {
        tasks_.spawn("Kestrava.probe.origem.tarefa", QualityOfService::userInitiated,
                     [self, job = std::move(job)]() mutable { job(self); });
    } catch (...) {
        job(self);  // no thread to be had: done here rather than left undone
    }
}

std::optional<double> NativePeerLink::refreshCPU() {
    std::lock_guard lock(stateMutex_);
    const UptimeInstant now = UptimeClock::now();
    if (now - state_.cpuAt >= PeerOriginLimits::cpuInterval) {
        state_.cpuAt = now;
        if (const auto value = state_.cpu.sample()) state_.cpuValue = value;
    }
    return state_.cpuValue;
}

// ---------------------------------------------------------------- requests

bool NativePeerLink::handle(std::span<const std::uint8_t> message) {
    const json request = json::parse(message.begin(), message.end(), nullptr, false);
    const auto typeIt = request.is_object() ? request.find("type") : request.end();
    if (!request.is_object() || typeIt == request.end() || !typeIt->is_string()) {
        error("Pedido inválido.");
        return true;
    }
    const std::string type = typeIt->get<std::string>();
    if (type == "peerSend") {
        const auto inner = request.find("message");
        if (inner == request.end() || !inner->is_object()) {
            error("peerSend sem \"message\".");
            return true;
        }
        const auto body = bytesOf(*inner);
        if (body.size() > PeerOriginLimits::maxFrame) {
            error("peerSend: a mensagem passa do limite de 65536 bytes do controle.");
            return true;
        }
        if (!writeToTarget(body)) {
            emitObject(json{{"type", "peerClosed"}});
            return false;
        }
        return true;
    }
    if (type == "peerClose") return false;
    if (type == "peerTcp")
        startTCP(request);
    else if (type == "peerTcpStop")
        stopTCP();
    else if (type == "peerEcho")
        echo_->send(PeerRequestFields::low32(request, "seq").value_or(0),
                    PeerRequestFields::integer(request, "size").value_or(64));
    else if (type == "peerUdpSend")
        startUDPSend(request);
    else if (type == "peerUdpRecv")
        startUDPReceive(request);
    else if (type == "peerUdpRegister")
        registerUDP(request);
    else if (type == "peerUdpFinish")
        finishUDPReceive();
    else if (type == "peerLoadStart")
        startLoad(request);
    else if (type == "peerLoadPlan")
        planLoad(request);
    else if (type == "peerLoadSnapshot")
        snapshotLoad(request);
    else if (type == "peerLoadStop")
        stopLoad(request);
    else
        error("Pedido desconhecido: \"" + type + "\".");
    return true;
}

// ---------------------------------------------------------------- closing

void NativePeerLink::close() {
    std::optional<TCPRun> tcp;
    std::shared_ptr<LocalUDPSender> sender;
    std::optional<Receiver> receiver;
    std::map<std::int64_t, std::shared_ptr<load::LoadEngine>> engines;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.closed) return;
        state_.closed = true;
        tcp.swap(state_.tcp);
        sender.swap(state_.udpSender);
        receiver.swap(state_.udpReceiver);
        engines.swap(state_.engines);
    }
    readerStop_.set();
    closing_->set();
    if (!control_->isClosed()) control_->shutdown();
    echo_->requestStop();
    background([](const std::shared_ptr<NativePeerLink>& self) { self->echo_->finish(); });
    background([tcp = std::move(tcp), sender = std::move(sender), receiver = std::move(receiver),
                engines = std::move(engines)](const std::shared_ptr<NativePeerLink>& self) {
        if (tcp) tcp->plane->cleanup();
        if (sender) sender->stop();
        if (receiver) receiver->plane->abort();
        for (const auto& [number, engine] : engines) engine->stop();
        self->threads_.wait();
        self->control_->close();
    });
}

std::string NativePeerLink::summaryText(std::int64_t seconds, IPv4Address host) {
    if (seconds < 0) seconds = 0;
    const std::string with = " com " + host.description();
    if (seconds < 60) return std::to_string(seconds) + " s" + with;
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s" + with;
}

std::string NativePeerLink::summary() const {
    const auto elapsed = std::chrono::system_clock::now() - openedAt_;
    return summaryText(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), host_);
}

}  // namespace kestrava
