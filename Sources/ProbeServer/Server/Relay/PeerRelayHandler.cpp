#include "ProbeServer/Server/Relay/PeerRelayHandler.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "LanCore/Peer/PeerOriginProvider.hpp"
#include "ProbeServer/Engine/Sockets/LocalAddressCache.hpp"
#include "ProbeServer/Protocol/LoadAddressPolicy.hpp"
#include "ProbeServer/Server/ControlSession.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava::detail {

PeerRelayHandler::PeerRelayHandler(ControlSession& session) : session_(session) {}

PeerRelayHandler::~PeerRelayHandler() {
    // The session always cleans up first; this only guards against a link left open.
    if (state_ && state_->link) closeQuietly(*state_->link);
}

void PeerRelayHandler::closeQuietly(PeerOriginLink& link) noexcept {
    try {
        link.close();
    } catch (...) {
        // Closing is the last thing done with the link: nothing is left to undo.
    }
}

std::string PeerRelayHandler::summaryOf(const PeerOriginLink& link) {
    try {
        return link.summary();
    } catch (const std::exception& error) {
        return std::string("sem resumo (") + error.what() + ")";
    } catch (...) {
        return "sem resumo";
    }
}

bool PeerRelayHandler::linkFailed(const std::string& what) {
    if (!state_) return true;
    const auto state = std::move(state_);
    session_.endHandledTest();
    closeQuietly(*state->link);
    info("Teste entre Probes de " + session_.peer().description() + " falhou: " + what);
    session_.release(std::nullopt);
    return session_.sendError("peer", "O teste entre Probes falhou: " + what);
}

void PeerRelayHandler::info(const std::string& message) const {
    if (ProbeLogger* logger = session_.logger()) logger->info(message);
}

bool PeerRelayHandler::isSelf(IPv4Address host, std::uint16_t port, std::uint16_t probePort) {
    if (port != probePort) return false;
    if (host.isLoopback()) return true;
    return LocalAddressCache::read().contains(host.raw);
}

bool PeerRelayHandler::carriesWelcome(const Bytes& bytes) {
    static constexpr std::string_view word = "welcome";
    if (std::search(bytes.begin(), bytes.end(), word.begin(), word.end()) == bytes.end()) return false;
    const nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!object.is_object() || object.value("type", nlohmann::json()) != "peerMessage") return false;
    const auto message = object.find("message");
    return message != object.end() && message->is_object() && message->value("type", nlohmann::json()) == "welcome";
}

// ---------------------------------------------------------------- the seam

std::optional<bool> PeerRelayHandler::onRequest(const ProbeRequest& request) {
    if (const auto* peer = std::get_if<ProbeRequest::Peer>(&request.value)) return onPeer(peer->bytes);
    return std::nullopt;
}

std::optional<bool> PeerRelayHandler::onEvent(const SessionEvent& event) {
    if (const auto* outgoing = std::get_if<SessionEvent::PeerOutgoing>(&event.value)) {
        if (state_ && !state_->welcomed && carriesWelcome(outgoing->bytes)) state_->welcomed = true;
        return session_.sendBody(outgoing->bytes);
    }
    if (std::holds_alternative<SessionEvent::PeerEnded>(event.value)) {
        endPeer("o destino fechou o controle");
        return true;
    }
    if (std::holds_alternative<SessionEvent::Shutdown>(event.value) && state_) return false;
    return std::nullopt;
}

UptimeInstant PeerRelayHandler::nextDeadline(UptimeInstant now) {
    if (!state_) return now;
    return std::min(session_.lastActivity() + silence, state_->nextTick);
}

bool PeerRelayHandler::onTimers(UptimeInstant now) {
    if (!state_) return true;
    if (now - session_.lastActivity() >= silence) {
        endPeer("sem sinal do app por 6 s");
        return true;
    }
    if (now >= state_->nextTick) {
        state_->nextTick = now + tick;
        const auto link = state_->link;
        try {
            link->tick();
        } catch (const std::exception& error) {
            return linkFailed(error.what());
        } catch (...) {
            return linkFailed("erro desconhecido");
        }
    }
    return true;
}

bool PeerRelayHandler::onStop() {
    endPeer("parado pelo app");
    return true;
}

void PeerRelayHandler::cleanup() {
    if (!state_) return;
    const auto state = std::move(state_);
    session_.endHandledTest();
    closeQuietly(*state->link);
    info("Teste com " + session_.peer().description() + " interrompido: " + session_.interruption());
    session_.release(std::nullopt);
}

// ---------------------------------------------------------------- the test

bool PeerRelayHandler::onPeer(const Bytes& bytes) {
    nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!object.is_object()) object = nlohmann::json::object();
    const auto type = object.find("type");
    if (type != object.end() && type->is_string() && type->get<std::string>() == "peerOpen") return onPeerOpen(object);
    if (state_) {
        // No echo goes to a host and port that never answered as a probe
        // (the link holds its tests back until then itself).
        const bool echo = type != object.end() && type->is_string() && type->get<std::string>() == "peerEcho";
        if (echo && !state_->welcomed)
            return session_.sendError("peer", "Sem a apresentação do destino (welcome) ainda.");
        const auto link = state_->link;
        bool goesOn = true;
        try {
            goesOn = link->handle(ByteView(bytes.data(), bytes.size()));
        } catch (const std::exception& error) {
            return linkFailed(error.what());
        } catch (...) {
            return linkFailed("erro desconhecido");
        }
        if (!goesOn) endPeer("encerrado pelo app");
        return true;
    }
    return session_.sendError("state", "Nenhum teste entre Probes aberto (envie peerOpen).");
}

bool PeerRelayHandler::onPeerOpen(const nlohmann::json& object) {
    if (auto refused = session_.refuseTestRequest("entre Probes")) return *refused;
    ServerCore& core = session_.core();
    const std::shared_ptr<PeerOriginProvider> provider = core.configuration().peerOrigin;
    if (!provider) return session_.sendError("peer", "Este Probe não faz teste entre Probes.");

    std::optional<IPv4Address> host;
    if (const auto it = object.find("host"); it != object.end() && it->is_string())
        host = IPv4Address::parse(it->get<std::string>());
    if (!host) return session_.sendError("peer", "peerOpen: host deve ser um endereço IPv4.");

    std::int64_t port = defaultPort;
    if (const auto it = object.find("port"); it != object.end()) {
        if (it->is_number_unsigned())
            port = static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 65535));
        else if (it->is_number_integer())
            port = std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 65535);
    }
    const auto target = static_cast<std::uint16_t>(port);

    const IPv4Address client = session_.peer();
    if (!LoadAddressPolicy::allows(client) || !LoadAddressPolicy::allows(*host))
        return session_.sendError("forbidden",
                                  "O teste entre Probes só vale na rede local (10.0.0.0/8, 172.16.0.0/12, "
                                  "192.168.0.0/16, 169.254.0.0/16 e 127.0.0.0/8), para o app e para o destino.");
    // A loopback target is this computer's own: only a client on it may aim there.
    if (host->isLoopback() && !client.isLoopback())
        return session_.sendError("forbidden", "Um destino em 127.0.0.0/8 só vale para um app neste mesmo computador.");
    if (isSelf(*host, target, core.port())) return session_.sendError("peer", "O destino é este mesmo Probe.");
    // Port 0 reaches no probe: refused here rather than left to a failed connection.
    if (target == 0) return session_.sendError("peer", "peerOpen: a porta do destino deve estar entre 1 e 65535.");

    const std::string targetText = host->description() + ":" + std::to_string(target);
    ProbeLiveTest live;
    live.kind = ProbeTestKind::peer;
    live.peer = client;
    live.client = session_.client();
    live.duration = 0;
    live.stage = ProbeLiveTest::Stage::preparing;
    live.startedAt = std::chrono::system_clock::now();
    if (!session_.acquire(*session_.token(), ProbeTestKind::peer, "origem para " + targetText, live))
        return session_.busyReply();

    const SessionQueueRef queue = session_.queue();
    std::shared_ptr<PeerOriginLink> link;
    std::string failure;
    try {
        link = provider->open(
            *host, target,
            [queue](std::vector<std::uint8_t> bytes) {
                queue->post(SessionEvent{SessionEvent::PeerOutgoing{std::move(bytes)}});
            },
            [queue] { queue->post(SessionEvent{SessionEvent::PeerEnded{}}); });
        if (!link) failure = "Não foi possível abrir o teste entre Probes.";
    } catch (const std::exception& error) {
        failure = error.what();
        if (failure.empty()) failure = "Não foi possível abrir o teste entre Probes.";
    } catch (...) {
        failure = "Não foi possível abrir o teste entre Probes.";
    }
    if (!failure.empty()) {
        session_.release(std::nullopt);
        info("Teste entre Probes de " + client.description() + ": " + failure);
        return session_.sendError("peer", failure);
    }

    state_ = std::make_shared<PeerSessionState>(PeerSessionState{link, UptimeClock::now() + tick});
    session_.beginHandledTest(this, ProbeTestKind::peer);
    std::vector<std::uint8_t> ready;
    try {
        ready = link->ready();
    } catch (const std::exception& error) {
        return linkFailed(error.what());
    } catch (...) {
        return linkFailed("erro desconhecido");
    }
    return session_.sendBody(ByteView(ready.data(), ready.size()));
}

void PeerRelayHandler::endPeer(const std::string& reason) {
    if (!state_) return;
    const auto state = std::move(state_);
    session_.endHandledTest();
    closeQuietly(*state->link);
    info("Teste entre Probes: " + summaryOf(*state->link) + " (" + reason + ")");
    session_.release(std::nullopt);
}

}  // namespace kestrava::detail
