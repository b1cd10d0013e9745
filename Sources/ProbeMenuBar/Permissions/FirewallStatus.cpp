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
    return "Para liberar, permita conexões de entrada na porta " + std::to_string(port) +
           " em TCP e UDP (no terminal, com os comandos abaixo).";
}

std::vector<std::string> FirewallStatus::allowPortCommands(std::uint16_t port, Tool tool) {
    const std::string p = std::to_string(port);
    const std::vector<std::string> ufw{"sudo ufw allow " + p + "/tcp", "sudo ufw allow " + p + "/udp"};
    // --permanent alone waits for the reload; the reload applies it now.
    const std::vector<std::string> firewalld{
        "sudo firewall-cmd --permanent --add-port=" + p + "/tcp --add-port=" + p + "/udp",
        "sudo firewall-cmd --reload"};
    const std::vector<std::string> nft{"sudo nft insert rule inet filter input meta l4proto { tcp, udp } th dport " +
                                       p + " accept"};
    switch (tool) {
    case Tool::ufw: return ufw;
    case Tool::firewalld: return firewalld;
    case Tool::nftables: return nft;
    case Tool::iptables:
        return {"sudo iptables -I INPUT -p tcp --dport " + p + " -j ACCEPT",
                "sudo iptables -I INPUT -p udp --dport " + p + " -j ACCEPT"};
    case Tool::none: break;
    }
    std::vector<std::string> all = ufw;
    all.insert(all.end(), firewalld.begin(), firewalld.end());
    all.insert(all.end(), nft.begin(), nft.end());
    return all;
}

std::vector<std::string> FirewallStatus::inspectCommands(Tool tool) {
    switch (tool) {
    case Tool::ufw: return {"sudo ufw status verbose"};
    case Tool::firewalld: return {"sudo firewall-cmd --list-all"};
    case Tool::nftables: return {"sudo nft list ruleset"};
    case Tool::iptables: return {"sudo iptables -L INPUT -n"};
    case Tool::none: break;
    }
    return {"sudo ufw status verbose", "sudo firewall-cmd --list-all", "sudo nft list ruleset"};
}

std::vector<std::string> FirewallStatus::commands(std::uint16_t port) const {
    const Verdict v = verdict();
    if (isOK(v)) return {};
    std::vector<std::string> list;
    if (v == Verdict::unknown) list = inspectCommands(tool);
    const auto allow = allowPortCommands(port, tool);
    list.insert(list.end(), allow.begin(), allow.end());
    return list;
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
           " se a porta do Kestrava Probe está liberada em TCP e UDP para conexões de entrada: no terminal, os "
           "comandos abaixo mostram as regras e liberam a porta.";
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
