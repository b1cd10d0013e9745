#include "ProbeMenuBar/Permissions/FirewallStatus.hpp"

namespace kestrava {

FirewallStatus::Verdict FirewallStatus::verdict() const noexcept {
    switch (global) {
    case Global::off: return Verdict::off;
    case Global::unknown: return Verdict::unknown;
    case Global::on: break;
    }
    if (blockAll == true) return Verdict::blockAll;
    switch (app) {
    case AppRule::allowed: return Verdict::allowed;
    case AppRule::blocked: return Verdict::blocked;
    case AppRule::notListed: return Verdict::willAsk;
    case AppRule::unknown: break;
    }
    return Verdict::unknown;
}

const std::string& FirewallStatus::settingsPath() {
    static const std::string path = "firewall do sistema (ufw, firewalld ou nftables)";
    return path;
}

std::string FirewallStatus::allowPortAdvice(std::uint16_t port) {
    const std::string p = std::to_string(port);
    return "Para liberar, permita conexões de entrada na porta " + p + " em TCP e UDP (com ufw: sudo ufw allow " + p +
           "/tcp e sudo ufw allow " + p + "/udp).";
}

FirewallStatus FirewallStatus::withoutFirewallTool(std::string appPath) {
    FirewallStatus status{Global::off, std::nullopt, std::nullopt, AppRule::unknown, std::move(appPath)};
    status.noFirewallTool = true;
    return status;
}

std::string FirewallStatus::title() const {
    if (noFirewallTool) return "Nenhum firewall encontrado neste computador";
    switch (verdict()) {
    case Verdict::off: return "Firewall do sistema desligado";
    case Verdict::blockAll: return "O Firewall bloqueia todas as conexões de entrada";
    case Verdict::allowed: return "Firewall: Kestrava Probe liberado";
    case Verdict::blocked: return "O Firewall está bloqueando o Kestrava Probe";
    case Verdict::willAsk: return "Firewall ativo: o sistema vai perguntar";
    case Verdict::unknown: break;
    }
    return "Não foi possível verificar o Firewall";
}

std::string FirewallStatus::message() const {
    if (noFirewallTool)
        return "Nenhuma ferramenta de firewall (ufw, firewalld, nftables ou iptables) está instalada neste computador: "
               "nada bloqueia o Kestrava Probe, a menos que outro programa o faça.";
    switch (verdict()) {
    case Verdict::off: return "Nada a liberar: o Firewall não filtra as conexões de entrada.";
    case Verdict::blockAll:
        return "Abra o Firewall e desligue o bloqueio de todas as conexões de entrada (modo de pânico). Com ele "
               "ligado, nenhum teste chega a este computador.";
    case Verdict::allowed: return "O app Kestrava, em outro computador, consegue se conectar a este.";
    case Verdict::blocked:
        return "Abra o Firewall e libere a porta do Kestrava Probe (TCP e UDP) para conexões de entrada.";
    case Verdict::willAsk:
        return "Na primeira conexão do Kestrava, o sistema pergunta \"Permitir conexões de entrada?\" para o "
               "Kestrava Probe: clique em Permitir.";
    case Verdict::unknown: break;
    }
    return "Confira no " + settingsPath() +
           " se a porta do Kestrava Probe está liberada em TCP e UDP para conexões de entrada.";
}

std::string_view FirewallStatus::rawValue(Global value) noexcept {
    switch (value) {
    case Global::off: return "off";
    case Global::on: return "on";
    case Global::unknown: break;
    }
    return "unknown";
}

std::string_view FirewallStatus::rawValue(AppRule value) noexcept {
    switch (value) {
    case AppRule::allowed: return "allowed";
    case AppRule::blocked: return "blocked";
    case AppRule::notListed: return "notListed";
    case AppRule::unknown: break;
    }
    return "unknown";
}

std::string_view FirewallStatus::rawValue(Verdict value) noexcept {
    switch (value) {
    case Verdict::off: return "off";
    case Verdict::allowed: return "allowed";
    case Verdict::willAsk: return "willAsk";
    case Verdict::blocked: return "blocked";
    case Verdict::blockAll: return "blockAll";
    case Verdict::unknown: break;
    }
    return "unknown";
}

}  // namespace kestrava
