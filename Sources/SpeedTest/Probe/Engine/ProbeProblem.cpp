#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

namespace {

std::string labelOf(const std::string& address, const std::optional<std::string>& name) {
    return name ? *name + " (" + address + ")" : address;
}

std::string trimmedBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string busyMessage(const std::optional<std::string>& message) {
    const std::string text = message ? trimmedBlanks(*message) : std::string();
    if (text.empty()) return "Outro aparelho está testando contra ele agora. Tente de novo quando esse teste terminar.";
    return text.back() == '.' ? text : text + ".";
}

// Case-insensitive containment; folding ASCII letters is enough for the
// system names probes announce.
bool containsFolded(std::string_view text, std::string_view word) {
    auto fold = [](std::string_view s) {
        std::string out(s);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    return fold(text).find(fold(word)) != std::string::npos;
}

constexpr std::array<std::pair<ProbeProblem::Kind, std::string_view>, 7> kindNames{{
    {ProbeProblem::Kind::notRunning, "notRunning"},
    {ProbeProblem::Kind::noResponse, "noResponse"},
    {ProbeProblem::Kind::tcpBlocked, "tcpBlocked"},
    {ProbeProblem::Kind::unreachable, "unreachable"},
    {ProbeProblem::Kind::busy, "busy"},
    {ProbeProblem::Kind::incompatible, "incompatible"},
    {ProbeProblem::Kind::other, "other"},
}};

}  // namespace

ProbeProblem::ProbeProblem(Kind kind, std::string title, std::string message)
    : kind_(kind), title_(std::move(title)), message_(std::move(message)), description_(title_ + ". " + message_) {}

ProbeProblem ProbeProblem::from(const std::exception_ptr& error, const std::string& address,
                                const std::optional<std::string>& name, std::uint16_t port) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return from(e, address, name, port);
    } catch (...) {
        return {Kind::other, "Não foi possível testar com " + labelOf(address, name), "erro desconhecido"};
    }
}

ProbeProblem ProbeProblem::from(const std::exception& error, const std::string& address,
                                const std::optional<std::string>& name, std::uint16_t port) {
    if (auto* problem = dynamic_cast<const ProbeProblem*>(&error)) return *problem;
    const std::string label = labelOf(address, name);
    auto* failure = dynamic_cast<const ProbeFailure*>(&error);
    if (!failure) return {Kind::other, "Não foi possível testar com " + label, error.what()};
    using F = ProbeFailure::Kind;
    switch (failure->kind()) {
    case F::refused:
        return {Kind::notRunning, "Não há Kestrava Probe aberto em " + label,
                "Nada escuta na porta " + std::to_string(port) +
                    " desse PC. Abra o Kestrava Probe nele (veja como preparar abaixo)."};
    case F::timeout:
    case F::noResponse:
        return {Kind::noResponse, label + " não respondeu na porta " + std::to_string(port),
                "O PC pode estar desligado, fora desta rede ou sem o Kestrava Probe aberto. Se o Probe estiver aberto, "
                "aceite a liberação do firewall que ele oferece."};
    case F::unreachable:
        return {Kind::unreachable, label + " está inalcançável por esta interface",
                "Confira o IP e a interface escolhida na barra de ferramentas."};
    case F::busy: return {Kind::busy, "O Kestrava Probe em " + label + " está ocupado", busyMessage(failure->text())};
    case F::incompatible: {
        std::string message = failure->text() ? *failure->text() + ". " : std::string();
        return {Kind::incompatible, "Versão do Kestrava Probe incompatível",
                message + "Atualize o Kestrava Probe nesse PC e o Kestrava neste computador."};
    }
    default: return {Kind::other, "Não foi possível testar com " + label, failure->errorDescription()};
    }
}

std::string_view rawValue(ProbeProblem::Kind kind) {
    for (const auto& [k, name] : kindNames)
        if (k == kind) return name;
    return "other";
}

std::optional<ProbeProblem::Kind> probeProblemKind(std::string_view text) {
    for (const auto& [k, name] : kindNames)
        if (name == text) return k;
    return std::nullopt;
}

ProbeFirewallAdvice::Text ProbeFirewallAdvice::blocked(Port port, const std::optional<std::string>& os,
                                                       std::uint16_t portNumber) {
    const std::string p(rawValue(port));
    const std::string number = std::to_string(portNumber);
    if (!os || containsFolded(*os, "windows"))
        return {"O Probe está rodando, mas o firewall do Windows está bloqueando a porta " + p + " " + number,
                "No Probe, use o menu da bandeja → Liberar no Firewall (e deixe a rede do Windows como Privada)."};
    return {"O Probe está rodando, mas o firewall do PC está bloqueando a porta " + p + " " + number,
            "Libere a porta " + p + " " + number + " no firewall desse PC e teste de novo."};
}

std::string ProbeFirewallAdvice::sentence(Port port, const std::optional<std::string>& os, std::uint16_t number) {
    const auto text = blocked(port, os, number);
    return text.title + ": " + text.message;
}

std::string_view rawValue(ProbeFirewallAdvice::Port port) {
    return port == ProbeFirewallAdvice::Port::tcp ? "TCP" : "UDP";
}

std::optional<ProbeFirewallAdvice::Port> firewallPort(std::string_view text) {
    if (text == "TCP") return ProbeFirewallAdvice::Port::tcp;
    if (text == "UDP") return ProbeFirewallAdvice::Port::udp;
    return std::nullopt;
}

}  // namespace kestrava
