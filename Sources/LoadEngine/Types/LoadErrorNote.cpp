#include "LoadEngine/Types/LoadErrorNote.hpp"

#include "Platform/SystemErrorText.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava::load {

std::string LoadErrorNote::seconds(double value) {
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e9)
        return std::to_string(static_cast<long long>(value)) + " s";
    return Fmt::number(value, 1) + " s";
}

std::string LoadErrorNote::errnoText(std::int32_t code) {
    if (code == 0) return "erro desconhecido";
    return systemErrorText(code) + ", errno " + std::to_string(code);
}

std::string LoadErrorNote::message(const LoadEngineConfiguration& c) const {
    const std::string address = c.host.description() + ":" + std::to_string(c.port);
    switch (kind) {
    case LoadFailureKind::refused:
        return "Conexão recusada por " + address + ": o Kestrava Probe não está escutando (ou o sistema dele recusou).";
    case LoadFailureKind::connectTimeout:
        return "O TCP não conectou em " + seconds(c.connectTimeout) + " (SYN sem resposta).";
    case LoadFailureKind::unreachable: {
        std::string cause;
        if (code == ENETDOWN)
            cause = "rede fora do ar";
        else if (code == ENETUNREACH)
            cause = "rede inalcançável";
        else if (code == EHOSTDOWN)
            cause = "host fora do ar";
        else if (code == EHOSTUNREACH)
            cause = "host inalcançável";
        else
            cause = errnoText(code);
        return "O Probe ficou inalcançável: " + cause + ".";
    }
    case LoadFailureKind::probeLimit:
        return "O Probe chegou ao limite de conexões simultâneas e recusou novas conexões.";
    case LoadFailureKind::probeRefused:
        if (reason == 3) return "O Probe recusou a conexão de carga: este computador está fora da rede local.";
        if (reason == 1) return "O Probe recusou a conexão de carga: nenhum Bombardeio ativo com esta sessão.";
        return "O Probe recusou a conexão de carga (motivo " + std::to_string(reason) + ").";
    case LoadFailureKind::acceptTimeout:
        return "O Probe não aceitou a conexão de carga em " + seconds(c.acceptTimeout) + ".";
    case LoadFailureKind::reset: return "Conexão de carga derrubada com RST (pelo Probe ou por algo no caminho).";
    case LoadFailureKind::closedByPeer:
        return "Uma conexão de carga foi fechada pelo outro lado (o Probe ou algo no caminho).";
    case LoadFailureKind::stalled:
        return "Conexão de carga sem resposta por " + seconds(c.stallTimeout) + ": travada, fechada e reposta.";
    case LoadFailureKind::localPorts:
        return "Sem porta local disponível (EADDRNOTAVAIL): acabaram as portas temporárias deste computador, ou "
               "a interface escolhida ficou sem endereço.";
    case LoadFailureKind::localDescriptors:
        if (code == ENFILE) return "Acabaram os descritores de arquivo do sistema (ENFILE).";
        return "Acabaram os descritores de arquivo deste app (EMFILE).";
    case LoadFailureKind::other: break;
    }
    switch (detail) {
    case LoadFailureDetail::earlyClose:
        return "O Probe fechou a conexão de carga sem aceitá-la (o Probe tem o recurso de Bombardeio?).";
    case LoadFailureDetail::earlyReset: return "A conexão de carga foi derrubada (RST) antes de o Probe aceitá-la.";
    case LoadFailureDetail::protocolViolation: return "Resposta inválida do Probe numa conexão de carga.";
    case LoadFailureDetail::interface:
        return "Não foi possível prender a conexão à interface escolhida (" + errnoText(code) + ").";
    case LoadFailureDetail::none:
    case LoadFailureDetail::system: break;
    }
    return "Erro de rede: " + errnoText(code) + ".";
}

}  // namespace kestrava::load
