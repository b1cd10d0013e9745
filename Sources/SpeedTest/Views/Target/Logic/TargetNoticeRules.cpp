#include "SpeedTest/Views/Target/Logic/TargetNoticeRules.hpp"

#include "SpeedTest/Model/LAN/ProbeSelection.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"

namespace kestrava {

namespace {

TargetNotice firewall(TargetNotice::Kind kind, ProbeFirewallAdvice::Port port, const std::optional<std::string>& os) {
    auto advice = ProbeFirewallAdvice::blocked(port, os);
    return {kind, "exclamationmark.shield.fill", TargetNotice::Tone::warning, advice.title + ". ", advice.message};
}

ProbeFirewallAdvice::Port firewallPort(BlockedPort port) {
    return port == BlockedPort::udp ? ProbeFirewallAdvice::Port::udp : ProbeFirewallAdvice::Port::tcp;
}

}  // namespace

std::vector<TargetNotice> TargetNoticeRules::notices(const Input& in) {
    using Kind = TargetNotice::Kind;
    using Tone = TargetNotice::Tone;
    std::vector<TargetNotice> out;
    if (in.vanishedProbe) {
        const auto& p = *in.vanishedProbe;
        out.push_back(
            {Kind::vanished, "wifi.exclamationmark", Tone::warning, std::nullopt,
             p.displayName() + " (" + p.address.description() + ") saiu da rede: não respondeu às últimas procuras."});
    }
    if (in.targetMode == LANTargetMode::discovered && in.selectedProbe) {
        const auto& p = *in.selectedProbe;
        if (p.busy) {
            std::string peer = "outro aparelho";
            if (auto it = in.busyMessages.find(p.address); it != in.busyMessages.end()) {
                if (auto ip = ProbeSelection::busyPeer(it->second)) peer = ip->description();
            }
            out.push_back(
                {Kind::busy, "hourglass", Tone::secondary, std::nullopt,
                 p.displayName() + " está ocupado com o teste de " + peer + "; o Testar volta quando ele terminar."});
        } else if (in.tcpBlockedProbes.contains(p.address)) {
            auto os = in.selectedInfo && in.selectedInfo->os ? in.selectedInfo->os : p.os;
            out.push_back(firewall(Kind::tcpBlocked, ProbeFirewallAdvice::Port::tcp, os));
        }
    }
    if (in.targetMode == LANTargetMode::manualProbe) {
        if (in.manualBlockedProbe) {
            out.push_back(firewall(Kind::manualBlocked, firewallPort(in.manualBlockedProbe->second),
                                   in.manualBlockedProbe->first.os));
        } else if (auto typed = IPv4Address::parse(in.manualProbeText);
                   typed && in.detection.kind == LANServerDetection::Kind::noProbe && in.detection.address == *typed) {
            out.push_back({Kind::nothingAnswers, "questionmark.circle", Tone::secondary, std::nullopt,
                           "Nada respondeu na porta 47474 de " + typed->description() +
                               ": confira o IP, a rota até essa rede e o firewall do PC."});
        }
    }
    if (in.discoveryError) {
        out.push_back(
            {Kind::discoveryFailed, "exclamationmark.triangle", Tone::warning, std::nullopt, *in.discoveryError});
    }
    if (!in.isRunning && in.targetMode != LANTargetMode::discovered && in.startIssue) {
        out.push_back({Kind::cannotStart, "info.circle", Tone::secondary, std::nullopt, *in.startIssue});
    }
    return out;
}

}  // namespace kestrava
