#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include "LanCore/Sockets/SocketError.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"

#include <cerrno>

namespace kestrava {

NetworkFailure::NetworkFailure(Kind k, std::string text)
    : std::runtime_error(describe(k, text)), kind(k), payload(std::move(text)) {}

std::string NetworkFailure::describe(Kind kind, const std::string& payload) {
    switch (kind) {
    case Kind::refused: return payload + " recusou a conexão: nada escuta nessa porta.";
    case Kind::timeout: return payload + " não respondeu a tempo.";
    case Kind::unreachable: return payload + " está inalcançável por esta interface.";
    case Kind::dns: return "Não foi possível resolver o nome " + payload + " (DNS).";
    case Kind::tls: return "Falha na conexão segura (TLS): " + payload + ".";
    case Kind::stalled: return "A transferência parou por mais de " + payload + " s.";
    case Kind::protocolError: return "Resposta HTTP inválida: " + payload + ".";
    case Kind::other: return payload;
    case Kind::requestTimeout: return "O pedido demorou demais.";
    case Kind::closed: return "O servidor encerrou a conexão.";
    case Kind::busy: return "Conexão ocupada.";
    case Kind::notConnected: return "Conexão não estabelecida.";
    }
    return payload;
}

std::exception_ptr NetworkFailure::fromErrno(int code, const std::string& target) {
    switch (code) {
    case EPIPE:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN: return std::make_exception_ptr(closed());
    case EADDRNOTAVAIL:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return std::make_exception_ptr(unreachable(target));
    case ETIMEDOUT: return std::make_exception_ptr(timeout(target));
    case ECONNREFUSED: return std::make_exception_ptr(refused(target));
    case ECANCELED: return std::make_exception_ptr(CancellationError());
    default: return std::make_exception_ptr(other(SocketError::describe(target, code)));
    }
}

}  // namespace kestrava
