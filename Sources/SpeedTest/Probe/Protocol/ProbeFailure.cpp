#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

#include "Base/TextTrim.hpp"
#include "LanCore/Formatting/SentenceText.hpp"
#include "Platform/SystemErrorText.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

#include <cerrno>
#include <cstring>

namespace kestrava {

ProbeFailure::ProbeFailure(Kind kind, std::optional<std::string> text, std::optional<std::string> code,
                           std::int64_t seconds)
    : kind_(kind), text_(std::move(text)), code_(std::move(code)), seconds_(seconds), description_(describe()) {}

ProbeFailure ProbeFailure::stalled(std::int64_t seconds) {
    return {Kind::stalled, std::nullopt, std::nullopt, seconds};
}

ProbeFailure ProbeFailure::probeError(std::optional<std::string> code, std::optional<std::string> message) {
    return {Kind::probeError, std::move(message), std::move(code)};
}

namespace {

// "porta TCP 47474" for a target "host:port" or "host:port/UDP"; the probe's
// own port when the target names none.
std::string portOf(std::string_view target) {
    std::string_view protocol = "TCP";
    if (target.ends_with("/UDP")) {
        protocol = "UDP";
        target.remove_suffix(4);
    }
    std::string number = std::to_string(KVTP::port);
    const auto colon = target.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view digits = target.substr(colon + 1);
        if (!digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string_view::npos)
            number = std::string(digits);
    }
    return "porta " + std::string(protocol) + " " + number;
}

// A message that ends its own sentence: a full stop unless it has one (or
// "!", "?" or an ellipsis).
std::string ownSentence(std::string text) {
    if (text.ends_with('.') || text.ends_with('!') || text.ends_with('?') || text.ends_with("\u2026")) return text;
    return text + ".";
}

}  // namespace

std::string ProbeFailure::describe() const {
    const std::string t = text_.value_or("");
    auto withMessage = [&](const std::string& head) {
        // The probe's reason continues the sentence: "ocupado…: já há um teste…".
        // Ends with one full stop whether or not the probe gave one.
        const std::string reason(trimAsciiSpace(text_.value_or("")));
        if (reason.empty()) return head + ".";
        return ownSentence(SentenceText::continued(head + ": " + reason));
    };
    switch (kind_) {
    case Kind::refused: return t + " recusou a conexão: o Kestrava Probe não está aberto nesse PC (" + portOf(t) + ").";
    case Kind::timeout: return t + " não respondeu a tempo.";
    case Kind::unreachable: return t + " está inalcançável por esta interface.";
    case Kind::interface: return "Não foi possível prender o teste à interface escolhida: " + t + ".";
    case Kind::stalled: return "A transferência parou por mais de " + std::to_string(seconds_) + " s.";
    case Kind::noResponse: return "O Kestrava Probe não respondeu a tempo (" + t + ").";
    case Kind::protocolViolation: return "Resposta inesperada do Kestrava Probe: " + t + ".";
    case Kind::busy: return withMessage("O Kestrava Probe está ocupado com o teste de outro aparelho");
    case Kind::incompatible: return withMessage("Versão do Kestrava Probe incompatível com este app");
    case Kind::limits: return withMessage("O Kestrava Probe recusou os parâmetros do teste");
    case Kind::probeError: {
        // The probe's message is a sentence of its own; the protocol code
        // shows only when there is nothing else to go by, named as a code.
        const std::string head = "O Kestrava Probe informou um erro";
        const std::string message(trimAsciiSpace(text_.value_or("")));
        if (!message.empty()) return head + ". " + ownSentence(message);
        const std::string code(trimAsciiSpace(code_.value_or("")));
        if (!code.empty()) return head + " (código " + code + ").";
        return head + ".";
    }
    case Kind::udpBlocked:
    case Kind::socket: return t;
    case Kind::closed:
        return "O Kestrava Probe encerrou a conexão no meio do teste (o programa foi fechado ou o PC saiu da "
               "rede?).";
    }
    return t;
}

ProbeFailure ProbeFailure::connect(int error, const std::string& target) {
    switch (error) {
    case EADDRNOTAVAIL:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return unreachable(target);
    case ETIMEDOUT: return timeout(target);
    case ECONNREFUSED: return refused(target);
    default: return socket(target + ": " + systemErrorDetail(error));
    }
}

ProbeFailure ProbeFailure::transfer(int error) {
    switch (error) {
    case EPIPE:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN: return closed();
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return unreachable("O PC do Probe");
    case ETIMEDOUT: return stalled(5);
    default: return socket("Falha de rede: " + systemErrorDetail(error));
    }
}

std::string_view rawValue(ProbeFailure::Kind kind) {
    using K = ProbeFailure::Kind;
    switch (kind) {
    case K::refused: return "refused";
    case K::timeout: return "timeout";
    case K::unreachable: return "unreachable";
    case K::interface: return "interface";
    case K::stalled: return "stalled";
    case K::noResponse: return "noResponse";
    case K::protocolViolation: return "protocolViolation";
    case K::busy: return "busy";
    case K::incompatible: return "incompatible";
    case K::limits: return "limits";
    case K::probeError: return "probeError";
    case K::udpBlocked: return "udpBlocked";
    case K::socket: return "socket";
    case K::closed: return "closed";
    }
    return "other";
}

}  // namespace kestrava
