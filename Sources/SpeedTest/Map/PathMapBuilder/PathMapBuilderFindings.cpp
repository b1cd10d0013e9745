#include <algorithm>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapDerived.hpp"

namespace kestrava {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A sentence never rests on a dash: a known link whose speed reads "—" (one
// that came up at 0 bit/s) is said to report none instead.
bool reads(std::optional<double> mbps) { return PathMapBuilder::speed(mbps) != Fmt::missing; }

// Whether the large packets' loss is their size's and not the path's: were
// each lost at the rate the smaller ones were, all of them would be lost by
// chance less than one time in twenty.
bool largeOnesDropped(const PathMapInputs::SweepCut& cut) {
    if (cut.smallerSent <= 0 || cut.largestSent <= 0) return false;
    const double lostShare =
        static_cast<double>(cut.smallerSent - cut.smallerAnswered) / static_cast<double>(cut.smallerSent);
    return std::pow(lostShare, static_cast<double>(cut.largestSent)) < 0.05;
}

std::string sweepCutText(const PathMapInputs::SweepCut& cut, const std::optional<PathMap::WiredEstimate>& wired) {
    using Reason = PathMapInputs::SweepCut::Reason;
    std::string consequence;
    if (!wired)
        consequence = " Sem amostras suficientes, o mapa não estima os switches.";
    else if (wired->switches)
        consequence = " A contagem de switches fica com pouca certeza.";
    if (cut.reason == Reason::largestUnanswered) {
        const std::string head = "A varredura de tamanhos de pacote parou na terceira rodada: ";
        if (cut.answered == 0) {
            const std::int64_t sent = cut.largestSent + cut.smallerSent;
            return head +
                   (sent == 1 ? std::string("o pacote não voltou")
                              : "nenhum dos " + Fmt::integer(sent) + " pacotes voltou") +
                   " (o caminho perdeu os pacotes)." + consequence;
        }
        if (!largeOnesDropped(cut))
            return head + "nenhum pacote de 1472 bytes voltou, e dos menores só " +
                   (cut.smallerAnswered == 1 ? "voltou 1" : "voltaram " + Fmt::integer(cut.smallerAnswered)) + " de " +
                   Fmt::integer(cut.smallerSent) + " (o caminho perdeu os pacotes, não só os grandes)." + consequence;
        return head + "nenhum pacote de 1472 bytes voltou (o caminho pode descartar pacotes grandes)." + consequence;
    }
    std::string why;
    switch (cut.reason) {
    case Reason::silence: why = Fmt::integer(cut.silentRun) + " pacotes seguidos ficaram sem resposta"; break;
    case Reason::timeLimit: why = "o mapa chegou ao seu limite de tempo"; break;
    case Reason::relayLost: why = "a conexão do teste entre Probes caiu"; break;
    case Reason::largestUnanswered: break;
    }
    return "A varredura de tamanhos de pacote parou antes do fim, com " + Fmt::integer(cut.answered) +
           (cut.answered == 1 ? " resposta" : " respostas") + " das " + Fmt::integer(cut.planned) +
           " previstas: " + why + "." + consequence;
}

}  // namespace

std::string PathMapBuilder::speedClause(std::optional<double> mbps) {
    return reads(mbps) ? ", de " + speed(mbps) + "." : ", que não informa a velocidade.";
}

std::optional<double> PathMapBuilder::adapterCapabilityMbps(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    std::string n = PathMapDerived::asciiCase(*name, false);
    std::replace(n.begin(), n.end(), ',', '.');
    if (contains(n, "10gbe") || contains(n, "10g ") || n.ends_with("10g") || contains(n, "10gbase") ||
        contains(n, "/10g"))
        return 10'000;
    if (contains(n, "5gbe") && !contains(n, "2.5gbe")) return 5'000;
    if (contains(n, "2.5g") || contains(n, "2500") || contains(n, "i225") || contains(n, "i226") ||
        contains(n, "rtl8125") || contains(n, "rtl8156"))
        return 2'500;
    return std::nullopt;
}

bool PathMapBuilder::isVirtualAdapter(const std::optional<std::string>& name) {
    if (!name) return false;
    const std::string n = PathMapDerived::asciiCase(*name, false);
    return contains(n, "hyper-v") || contains(n, "vethernet") || contains(n, "virtual ethernet");
}

std::vector<std::string> PathMapBuilder::findings(const PathMapInputs& in, std::optional<double> macLinkMbps,
                                                  std::optional<double> probeLinkMbps,
                                                  const std::optional<std::string>& probeAdapter, bool probeOnWiFi,
                                                  bool sameNetwork) {
    const std::optional<double> macLink = PathMapDerived::knownLink(macLinkMbps);
    const std::optional<double> probeLink = PathMapDerived::knownLink(probeLinkMbps);
    const bool macOnWiFi = in.context.kind == InterfaceKind::wifi;
    std::vector<std::string> out;

    // 1. The probable bottleneck.
    struct Candidate {
        std::string label;
        double mbps;
    };
    std::optional<Candidate> slowest;
    if (macLink && !macOnWiFi)
        slowest = Candidate{in.fromOrigin ? "o link da origem" : "o link do computador", *macLink};
    if (probeLink && !probeOnWiFi && (!slowest || *probeLink < slowest->mbps))
        slowest = Candidate{"o link do PC do Probe", *probeLink};
    const std::optional<double> tx = in.wifi ? in.wifi->txRateMbps : std::nullopt;
    if (macOnWiFi && tx && *tx > 0 && (!slowest || slowest->mbps >= 0.5 * *tx)) {
        std::string text = std::string("Gargalo provável: o Wi-Fi ") + (in.fromOrigin ? "da origem" : "do computador") +
                           ". A taxa física é " + phy(*tx) +
                           ", mas no Wi-Fi a vazão real costuma ficar em metade disso ou menos, e download e upload "
                           "dividem o canal.";
        if (slowest) text += " Depois dele, " + slowest->label + speedClause(slowest->mbps);
        out.push_back(std::move(text));
    } else if (slowest) {
        out.push_back("Gargalo provável: " + slowest->label + speedClause(slowest->mbps));
    }

    // 2. and 3. The probe's adapter.
    if (probeLink) {
        if (const auto capacity = adapterCapabilityMbps(probeAdapter); capacity && *capacity > 1.2 * *probeLink)
            out.push_back(reads(probeLink)
                              ? "A placa do PC do Probe é de " + speed(capacity) + ", mas ligou a " + speed(probeLink) +
                                    ": o aparelho na outra ponta do cabo (switch ou roteador) é de " +
                                    speed(probeLink) + ". Para ir além, ele também precisa ser mais rápido."
                              : "A placa do PC do Probe é de " + speed(capacity) +
                                    ", mas o link dela não informa a velocidade a que ligou.");
        if (!probeOnWiFi && isVirtualAdapter(probeAdapter))
            out.push_back("A placa do Probe é uma ponte virtual (" + *probeAdapter + "): o link" +
                          (reads(probeLink) ? " de " + speed(probeLink) : std::string()) +
                          " é o da placa física por trás dela, que não aparece pelo nome. Se a placa física for mais "
                          "rápida, quem limita é o aparelho na outra ponta do cabo (switch ou roteador).");
    }

    // 4. This computer's adapter.
    if (macLink && !macOnWiFi) {
        const std::string adapter = in.fromOrigin ? "O adaptador da origem" : "O adaptador do computador";
        if (const auto capacity = adapterCapabilityMbps(in.context.displayName); capacity && *capacity > 1.2 * *macLink)
            out.push_back(reads(macLink) ? adapter + " é de " + speed(capacity) + ", mas ligou a " + speed(macLink) +
                                               ": o aparelho na outra ponta do cabo limita."
                                         : adapter + " é de " + speed(capacity) +
                                               ", mas o link dele não informa a velocidade a que ligou.");
    }

    // 5. A probe at 100 Mbps or less.
    if (probeLink && *probeLink <= 100 && !probeOnWiFi)
        out.push_back((reads(probeLink) ? "O PC do Probe ligou a " + speed(probeLink) + "."
                                        : std::string("O link do PC do Probe não informa a velocidade.")) +
                      " Se a placa e o switch são gigabit, o cabo pode estar com um par rompido ou ser de 4 vias: o "
                      "gigabit precisa dos 4 pares.");

    // 6. This computer's own link.
    if (macOnWiFi && in.wifi) {
        const auto& w = *in.wifi;
        if (w.signalQuality <= Quality::fair)
            out.push_back("Sinal do Wi-Fi " + PathMapDerived::asciiCase(w.signalQuality.label(), false) + " (" +
                          Fmt::dBm(w.rssi) +
                          "): chegar mais perto do ponto de acesso ou usar o cabo melhora a velocidade e a latência.");
        if (w.bandLabel.starts_with("2"))
            out.push_back(
                "O computador está na faixa de 2,4 GHz, mais lenta e mais congestionada. Em 5 GHz (ou 6 GHz), "
                "o Wi-Fi rende bem mais.");
        else if (w.widthMHz >= 1 && w.widthMHz <= 39)
            out.push_back("Canal de " + std::to_string(w.widthMHz) +
                          " MHz: estreito para 5 GHz. Com 80 MHz, a taxa física sobe bastante.");
    } else if (!macOnWiFi && macLink) {
        const std::string side = in.fromOrigin ? "A origem" : "O computador";
        if (*macLink <= 100)
            out.push_back((reads(macLink) ? side + " ligou a " + speed(macLink) + "."
                                          : std::string(in.fromOrigin ? "O link da origem" : "O link do computador") +
                                                " não informa a velocidade.") +
                          " Se o adaptador e o switch são gigabit, confira o cabo: o gigabit precisa dos 4 pares.");
        // Two speeds to compare, both shown.
        if (sameNetwork && probeLink && std::fabs(*macLink - *probeLink) > 1 && reads(macLink) && reads(probeLink))
            out.push_back(std::string(in.fromOrigin ? "A origem" : "O computador") + " (" + speed(macLink) +
                          ") e o Probe (" + speed(probeLink) +
                          ") ligaram em velocidades diferentes: há pelo menos um switch entre eles.");
    }

    // 7. Router pings.
    if (const auto& g = in.toGateway) {
        const double loss = g->lossPercent();
        if (g->sent > 0 && loss >= 2)
            out.push_back(Fmt::percent(loss, 0) + " dos pings até o roteador se perderam" +
                          (macOnWiFi ? ": o trecho Wi-Fi está perdendo pacotes" : "") + ".");
        else if (macOnWiFi && g->p95Ms > 20)
            out.push_back("O trecho Wi-Fi tem picos de latência (p95 " + Fmt::ms(g->p95Ms) +
                          " até o roteador), comuns com interferência ou com o canal ocupado.");
    }

    // What ICMP would have measured and why it did not.
    const bool routerPinged = in.context.gateway.has_value(), traced = !sameNetwork;
    if (in.icmp != PathMapInputs::ICMP::used && (routerPinged || traced)) {
        const std::string what = routerPinged && traced ? "A rota e a latência até o roteador não foram medidas"
                                 : routerPinged         ? "A latência até o roteador não foi medida"
                                                        : "A rota não foi medida";
        if (in.icmp == PathMapInputs::ICMP::refused)
            out.push_back(what +
                          ": o sistema recusa ICMP a este usuário (o grupo dele está fora de "
                          "net.ipv4.ping_group_range). Para medir, libere os grupos com sudo sysctl -w "
                          "net.ipv4.ping_group_range=\"0 2147483647\".");
        else
            out.push_back(what + ": o ICMP não está disponível neste computador.");
    }

    if (in.sweepCut) out.push_back(sweepCutText(*in.sweepCut, in.wired));

    // 8. to 10.
    if (probeOnWiFi) out.push_back("O Probe está no Wi-Fi. Para medir a rede com fio, ligue o PC do Probe no cabo.");
    if (!sameNetwork && in.icmp != PathMapInputs::ICMP::used) {
        out.push_back(
            "O Probe está em outra rede: sem a rota, não se sabe por quantos roteadores o caminho passa; "
            "todos eles também entram na medida.");
    } else if (!sameNetwork) {
        // The router the path leaves by and those past it, as the diagram draws them.
        const std::size_t n = 1 + PathMapDerived::laterRouters(in).size();
        out.push_back("O Probe está em outra rede: o caminho passa por " +
                      (n >= 2 ? std::to_string(n) + " roteadores, que também entram na medida."
                              : std::string("um roteador, que também entra na medida.")));
    }
    if (macOnWiFi) {
        const std::string side = in.fromOrigin ? "a origem" : "o computador";
        out.push_back("Com " + side +
                      " no Wi-Fi, os switches entre o roteador e o Probe não aparecem. Para estimar, ligue " + side +
                      " no cabo.");
    }
    return out;
}

}  // namespace kestrava
