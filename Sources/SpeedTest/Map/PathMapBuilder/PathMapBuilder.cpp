#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LanCore/Address/OUIDatabase.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapDerived.hpp"

namespace kestrava {

namespace {

using Detail = PathMap::Detail;

const std::string probeWiFiNote = "O Probe também está no Wi-Fi: os dois trechos sem fio dividem o tempo de ar.";

// Appends nodes and segments with their ids as their positions.
class Layout {
public:
    PathMap::Node& node(PathMap::NodeKind kind, std::string title) {
        PathMap::Node n;
        n.id = static_cast<std::int64_t>(nodes.size());
        n.kind = kind;
        n.title = std::move(title);
        nodes.push_back(std::move(n));
        return nodes.back();
    }
    PathMap::Segment& segment(PathMap::Medium medium, std::string title) {
        PathMap::Segment s;
        s.id = static_cast<std::int64_t>(segments.size());
        s.medium = medium;
        s.title = std::move(title);
        segments.push_back(std::move(s));
        return segments.back();
    }
    std::vector<PathMap::Node> nodes;
    std::vector<PathMap::Segment> segments;
};

std::optional<std::string> medianHeadline(const std::optional<PathMap::Latency>& latency) {
    if (!latency) return std::nullopt;
    return Fmt::ms(latency->medianMs);
}

std::optional<std::string> speedHeadline(std::optional<double> mbps) {
    if (!mbps) return std::nullopt;
    return PathMapBuilder::speed(mbps);
}

std::string slopeText(double slope) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f ns (ida e volta)", slope);
    std::string text(buffer);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::vector<Detail> wifiDetails(const PathMapInputs& in) {
    std::vector<Detail> details;
    if (const auto& w = in.wifi) {
        details.emplace_back(
            "Sinal", Fmt::dBm(w->rssi) + " (" + PathMapDerived::asciiCase(w->signalQuality.label(), false) + ")");
        if (w->noise) details.emplace_back("Ruído / SNR", Fmt::dBm(*w->noise) + " · " + Fmt::dB(w->rssi - *w->noise));
        if (w->txRateMbps && *w->txRateMbps > 0)
            details.emplace_back("Taxa física", PathMapBuilder::phy(*w->txRateMbps));
        details.emplace_back(
            "Canal", std::to_string(w->channel) + " (" + w->bandLabel + ", " + std::to_string(w->widthMHz) + " MHz)");
        if (w->ssid) details.emplace_back("Rede", *w->ssid);
    }
    if (const auto& g = in.toGateway) {
        details.emplace_back("Até o roteador", g->text());
        details.emplace_back("Variação / perda", Fmt::ms(g->jitterMs) + " · " + Fmt::percent(g->lossPercent(), 0));
    }
    return details;
}

std::string wifiTitle(const std::optional<PathWiFiLink>& wifi) {
    if (!wifi) return "Wi-Fi";
    std::string title;
    for (const std::string* part : {wifi->generationLabel ? &*wifi->generationLabel : nullptr, &wifi->bandLabel}) {
        if (!part || part->empty()) continue;
        if (!title.empty()) title += " · ";
        title += *part;
    }
    return title.empty() ? "Wi-Fi" : title;
}

}  // namespace

std::string PathMapBuilder::speed(std::optional<double> mbps) { return Fmt::linkSpeed(PathMapDerived::linkBits(mbps)); }

std::string PathMapBuilder::phy(double mbps) {
    return Fmt::integer(static_cast<std::int64_t>(std::round(mbps))) + " Mbps";
}

std::string PathMapBuilder::cableTitle(std::optional<double> mbps) {
    if (!mbps) return "Cabo";
    return "Cabo · " + speed(mbps);
}

bool PathMapBuilder::sameDevice(const MACAddress& a, const MACAddress& b) {
    if (a == b) return true;
    if (a.bytes[1] != b.bytes[1] || a.bytes[2] != b.bytes[2]) return false;
    const auto tail = [](const MACAddress& m) {
        return (std::int64_t{m.bytes[3]} << 16) | (std::int64_t{m.bytes[4]} << 8) | std::int64_t{m.bytes[5]};
    };
    return std::llabs(tail(a) - tail(b)) <= 64;
}

PathMap PathMapBuilder::build(const PathMapInputs& in, PathMap::Date date) {
    const PathMapDerived d(in);
    const std::optional<std::string> routerVendor =
        in.gatewayMAC ? OUIDatabase::shared().vendor(*in.gatewayMAC) : std::nullopt;
    const std::optional<std::string> routerLabel =
        in.gatewayName && !in.gatewayName->empty() ? in.gatewayName : routerVendor;
    const std::optional<std::string> routerAddress =
        in.context.gateway ? std::optional(in.context.gateway->description()) : std::nullopt;
    Layout layout;

    // The measuring end.
    {
        auto& first = layout.node(PathMap::NodeKind::mac, in.fromOrigin ? "Probe de origem" : "Este computador");
        first.name = in.computerName;
        first.details.emplace_back("Interface", in.context.label());
        if (in.context.subnet) {
            first.address = in.context.subnet->address.description();
            first.details.emplace_back("Endereço", *first.address);
        }
        if (d.macLink && !d.macOnWiFi) first.details.emplace_back("Link", speed(d.macLink));
    }

    std::vector<Detail> routerDetails;
    if (routerAddress) routerDetails.emplace_back("Endereço", *routerAddress);
    if (in.gatewayMAC) routerDetails.emplace_back("MAC", in.gatewayMAC->description());
    if (routerVendor) routerDetails.emplace_back("Fabricante", *routerVendor);
    if (in.toGateway)
        routerDetails.emplace_back("Ping (ICMP)", in.toGateway->text());
    else if (routerAddress && in.icmp != PathMapInputs::ICMP::used)
        routerDetails.emplace_back("Ping (ICMP)", in.icmp == PathMapInputs::ICMP::refused
                                                      ? "não medido (ICMP recusado pelo sistema)"
                                                      : "não medido (ICMP indisponível)");

    const auto routerNode = [&](PathMap::NodeKind kind, std::string title, std::vector<Detail> details, bool inferred) {
        auto& node = layout.node(kind, std::move(title));
        node.name = routerLabel;
        node.address = routerAddress;
        node.details = std::move(details);
        node.inferred = inferred;
    };

    if (d.macOnWiFi) {
        auto& air = layout.segment(PathMap::Medium::wifi, wifiTitle(in.wifi));
        if (in.wifi) {
            if (in.wifi->txRateMbps && *in.wifi->txRateMbps > 0) air.headline = phy(*in.wifi->txRateMbps);
            air.quality = in.wifi->signalQuality;
        }
        air.details = wifiDetails(in);

        std::optional<Detail> bssidDetail;
        std::optional<MACAddress> bssid;
        if (in.wifi && in.wifi->bssid) {
            bssidDetail = Detail("BSSID (Wi-Fi)", PathMapDerived::asciiCase(*in.wifi->bssid, true));
            bssid = MACAddress::parse(*in.wifi->bssid);
        }
        std::vector<Detail> boxDetails;
        if (bssidDetail) boxDetails.push_back(*bssidDetail);
        boxDetails.insert(boxDetails.end(), routerDetails.begin(), routerDetails.end());

        if (!bssid || !in.gatewayMAC) {
            routerNode(PathMap::NodeKind::routerWithWiFi, "Roteador / ponto de acesso", boxDetails, true);
        } else if (sameDevice(*bssid, *in.gatewayMAC)) {
            routerNode(PathMap::NodeKind::routerWithWiFi, "Roteador com Wi-Fi", boxDetails, false);
        } else {
            auto& ap = layout.node(PathMap::NodeKind::accessPoint, "Ponto de acesso");
            ap.name = in.wifi->apName     ? in.wifi->apName
                      : in.wifi->apVendor ? in.wifi->apVendor
                                          : OUIDatabase::shared().vendor(*bssid);
            ap.details = {*bssidDetail};
            ap.inferred = true;
            auto& backhaul = layout.segment(PathMap::Medium::cable, "Rede com fio");
            backhaul.note = "Cabo ou malha (mesh) entre o ponto de acesso e o roteador.";
            backhaul.inferred = true;
            routerNode(PathMap::NodeKind::router, "Roteador", routerDetails, false);
        }
    }

    if (!d.sameNetwork) {
        if (!d.macOnWiFi) {
            auto& cable = layout.segment(PathMap::Medium::cable, cableTitle(d.macLink));
            cable.headline = speedHeadline(d.macLink);
            cable.note = "Pode passar por switches até o roteador.";
            routerNode(PathMap::NodeKind::router, "Roteador", routerDetails, false);
        }
        int number = 2;
        for (const PathHop& hop : PathMapDerived::laterRouters(in)) {
            auto& routed = layout.segment(PathMap::Medium::routed, "Rede roteada");
            if (hop.rttMs) routed.headline = Fmt::ms(*hop.rttMs);
            auto& node = layout.node(PathMap::NodeKind::hop, "Roteador " + std::to_string(number++));
            node.address = hop.address ? hop.address->description() : "não respondeu";
            if (hop.rttMs) node.details.emplace_back("Ping até aqui", Fmt::ms(*hop.rttMs));
            node.inferred = !hop.address;
        }
    }

    std::vector<Detail> probeLinkDetails;
    if (d.probeLink) probeLinkDetails.emplace_back("Link do Probe", speed(d.probeLink));
    if (d.probeAdapter) probeLinkDetails.emplace_back("Placa do Probe", *d.probeAdapter);
    if (in.toProbe)
        probeLinkDetails.emplace_back(in.fromOrigin ? "Origem → destino (eco)" : "Computador → Probe (eco)",
                                      in.toProbe->text());
    if (in.toProbe && in.toGateway && d.macOnWiFi) {
        const double beyond = in.toProbe->minMs - in.toGateway->minMs;
        if (beyond >= 0.01)
            probeLinkDetails.emplace_back("Além do roteador",
                                          "+" + Fmt::ms(beyond) + " (pelo menor tempo de cada lado)");
    }

    // The last stretch.
    const std::string certainty = in.wired && in.wired->confident ? "" : " (pouca certeza)";
    const std::string side = in.fromOrigin ? "a origem" : "o computador";
    const bool wiredSame = !d.probeOnWiFi && !d.macOnWiFi && d.sameNetwork;
    PathMap::Segment* last = nullptr;
    bool withSlope = false;
    if (d.probeOnWiFi && !d.macOnWiFi && d.sameNetwork) {
        last = &layout.segment(PathMap::Medium::cable, "Rede com fio");
        last->headline = medianHeadline(in.toProbe);
        last->note = probeWiFiNote;
    } else if (d.probeOnWiFi) {
        last = &layout.segment(PathMap::Medium::wifi, "Wi-Fi (lado do Probe)");
        last->headline = speedHeadline(d.probeLink);
        last->note = probeWiFiNote;
    } else if (wiredSame && in.wired && in.wired->switches && *in.wired->switches != 0) {
        const std::int64_t count = *in.wired->switches;
        auto& near = layout.segment(PathMap::Medium::cable, cableTitle(d.macLink));
        near.headline = speedHeadline(d.macLink);
        near.inferred = true;
        auto& box =
            layout.node(PathMap::NodeKind::switches, count == 1 ? "Switch" : std::to_string(count) + " switches");
        box.name = "estimado pelo tempo";
        box.details.emplace_back("Como", "atraso extra de pacotes grandes");
        box.inferred = true;
        last = &layout.segment(PathMap::Medium::cable, cableTitle(d.probeLink));
        last->headline = speedHeadline(d.probeLink);
        last->inferred = true;
        last->note = "Estimativa experimental, pelo tempo de pacotes pequenos e grandes" + certainty + ".";
        withSlope = true;
    } else if (wiredSame && in.wired && in.wired->switches) {
        last = &layout.segment(PathMap::Medium::cable, "Rede com fio");
        last->headline = medianHeadline(in.toProbe);
        last->note = "Pelo tempo de pacotes pequenos e grandes: cabo direto, sem switch no meio" + certainty +
                     ". Estimativa experimental.";
        withSlope = true;
    } else if (wiredSame) {
        last = &layout.segment(PathMap::Medium::cable, "Rede com fio");
        last->headline = medianHeadline(in.toProbe);
        last->note = "Pode passar por switches que não se identificam.";
    } else if (!d.macOnWiFi) {
        last = &layout.segment(PathMap::Medium::cable, cableTitle(d.probeLink));
        last->headline = speedHeadline(d.probeLink);
    } else {
        last = &layout.segment(PathMap::Medium::cable, cableTitle(d.probeLink));
        last->headline = speedHeadline(d.probeLink);
        last->note = "Switches sem gerenciamento não se identificam: pelo Wi-Fi não dá para contá-los. Com " + side +
                     " no cabo, o Kestrava estima pelo tempo.";
    }
    last->details = probeLinkDetails;
    // Without a trace the routers beyond the first are unknown: the stretch
    // is a route, deduced, not the probe's cable.
    if (!d.sameNetwork && in.icmp != PathMapInputs::ICMP::used) {
        last->medium = PathMap::Medium::routed;
        last->title = "Rota não medida";
        last->headline = medianHeadline(in.toProbe);
        last->inferred = true;
        const std::string unknown = "Rota não medida: pode haver outros roteadores antes do Probe.";
        last->note = last->note ? unknown + " " + *last->note : unknown;
    }
    // A slope below zero is noise of the fit, not a serialisation delay.
    if (withSlope && in.wired->slopeNsPerByte >= 0)
        last->details.emplace_back("Atraso por byte", slopeText(in.wired->slopeNsPerByte));

    {
        auto& probe =
            layout.node(PathMap::NodeKind::probe, d.probeOnWiFi ? "Aparelho do Probe (Wi-Fi)" : "PC do Probe");
        probe.name = in.probe.name ? *in.probe.name : in.probeAddress.description();
        probe.address = in.probeAddress.description();
        if (in.probe.os) probe.details.emplace_back("Sistema", *in.probe.os);
        if (in.probe.cpuModel && !in.probe.cpuModel->empty()) probe.details.emplace_back("CPU", *in.probe.cpuModel);
        if (d.probeAdapter) probe.details.emplace_back("Placa", *d.probeAdapter);
        if (d.probeLink) probe.details.emplace_back("Link", speed(d.probeLink));
        if (in.probe.version) probe.details.emplace_back("Probe", *in.probe.version);
    }

    PathMap map;
    map.date = date;
    map.probeName = in.probe.name ? *in.probe.name : in.probeAddress.description();
    map.nodes = std::move(layout.nodes);
    map.segments = std::move(layout.segments);
    map.findings = findings(in, d.macLink, d.probeLink, d.probeAdapter, d.probeOnWiFi, d.sameNetwork);
    map.toGateway = in.toGateway;
    map.toProbe = in.toProbe;
    map.wired = in.wired;
    return map;
}

}  // namespace kestrava
