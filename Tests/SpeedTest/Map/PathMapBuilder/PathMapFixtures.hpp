#pragma once
// Measurements as the two mappings hand them to the builder, one per layout.
#include <string>
#include <vector>

#include "SpeedTest/Map/PathMapBuilder/PathMapInputs.hpp"

namespace kestrava::testing {

struct PathMapFixture {
    std::string name;
    PathMapInputs inputs;
};

using Interface = speedresult::ProbeInfo::NetworkInterface;

inline NetworkContext cableContext(std::optional<std::uint64_t> bits = 1'000'000'000) {
    NetworkContext c;
    c.interfaceName = "enp3s0";
    c.interfaceIndex = 2;
    c.displayName = "Ethernet";
    c.kind = InterfaceKind::ethernet;
    c.subnet = IPv4Subnet(IPv4Address(192, 168, 1, 20), 24);
    c.gateway = IPv4Address(192, 168, 1, 1);
    c.linkSpeedBitsPerSecond = bits;
    return c;
}

inline NetworkContext wifiContext() {
    NetworkContext c = cableContext(std::nullopt);
    c.interfaceName = "wlp2s0";
    c.displayName = "Wi-Fi";
    c.kind = InterfaceKind::wifi;
    return c;
}

inline speedresult::ProbeInfo probeInfo(std::optional<double> linkMbps = 1000,
                                        Interface::Kind kind = Interface::Kind::ethernet,
                                        std::optional<std::string> adapter = std::string("Realtek RTL8111"),
                                        std::string ip = "192.168.1.50") {
    speedresult::ProbeInfo p;
    p.name = "Probe da sala";
    p.version = "1.3.0";
    p.os = "Ubuntu 24.04";
    p.cpuModel = "Intel Core i5-8250U";
    Interface i;
    i.name = "eth0";
    i.adapter = std::move(adapter);
    i.ip = ip;
    i.prefix = 24;
    i.linkMbps = linkMbps;
    i.kind = kind;
    i.up = true;
    p.interfaces = {i};
    p.address = IPv4Address::parse(ip);
    p.features = {"load", "echoMtu", "peer"};
    return p;
}

inline PathMap::Latency latency(std::int64_t sent, std::int64_t received, double min, double median, double p95,
                                double jitter) {
    return PathMap::Latency{sent, received, min, median, p95, jitter};
}

inline PathWiFiLink wifiLink(std::string bssid, Quality quality = Quality::good, std::string band = "5 GHz",
                             int width = 80) {
    return PathWiFiLink{"CasaNet", std::move(bssid), -58,          -92,          866.7,  44, std::move(band),
                        width,     "Wi-Fi 5",        std::nullopt, std::nullopt, quality};
}

inline PathMapInputs base(NetworkContext context, speedresult::ProbeInfo probe) {
    PathMapInputs in;
    in.computerName = "estacao-01";
    in.context = std::move(context);
    in.probeAddress = *probe.address;
    in.probe = std::move(probe);
    return in;
}

inline std::vector<PathMapFixture> pathMapFixtures() {
    std::vector<PathMapFixture> all;
    const auto routerMAC = *MACAddress::parse("F0:A7:31:10:20:30");
    {
        auto in = base(cableContext(), probeInfo());
        in.gatewayMAC = routerMAC;
        in.toGateway = latency(30, 30, 0.4, 0.6, 0.9, 0.1);
        in.toProbe = latency(30, 30, 0.3, 0.5, 0.8, 0.05);
        all.push_back({"cable-same-network", in});
    }
    {
        auto in = base(cableContext(), probeInfo());
        in.toProbe = latency(30, 30, 0.3, 0.5, 0.8, 0.05);
        in.wired = PathMap::WiredEstimate{50.2, 2, 2.0125, true, 1000, 1000, 360};
        all.push_back({"cable-two-switches", in});
    }
    {
        auto in = base(cableContext(), probeInfo());
        in.toProbe = latency(30, 30, 0.3, 0.5, 0.8, 0.05);
        in.wired = PathMap::WiredEstimate{12.46, 0, -0.22, false, 1000, 1000, 300};
        all.push_back({"cable-direct-uncertain", in});
    }
    {
        // The radio differs from the router only in its first byte: one box.
        auto in = base(wifiContext(), probeInfo());
        in.wifi = wifiLink("f2:a7:31:10:20:30");
        in.gatewayMAC = routerMAC;
        in.gatewayName = "Roteador da casa";
        in.toGateway = latency(30, 30, 2.0, 3.1, 6.5, 0.8);
        in.toProbe = latency(30, 29, 2.6, 3.9, 7.2, 1.1);
        all.push_back({"wifi-router-box", in});
    }
    {
        // A radio 65 away from the router: another box, named by its vendor.
        auto in = base(wifiContext(), probeInfo());
        in.wifi = wifiLink("3C:84:72:10:20:71");
        in.gatewayMAC = routerMAC;
        in.toGateway = latency(30, 30, 2.0, 3.1, 6.5, 0.8);
        all.push_back({"wifi-access-point", in});
    }
    {
        auto in = base(wifiContext(), probeInfo(std::nullopt, Interface::Kind::wifi, std::nullopt));
        in.toGateway = latency(30, 30, 1.5, 2.5, 25.0, 3.0);
        all.push_back({"wifi-without-link-data", in});
    }
    {
        auto in = base(wifiContext(), probeInfo());
        in.wifi = wifiLink("F0:A7:31:10:20:30", Quality::fair, "2,4 GHz", 20);
        in.gatewayMAC = routerMAC;
        in.toGateway = latency(30, 29, 2.0, 4.0, 28.0, 2.5);
        all.push_back({"wifi-ping-loss", in});
    }
    {
        auto in = base(cableContext(), probeInfo(1000, Interface::Kind::ethernet, "Intel(R) Ethernet", "10.2.0.2"));
        in.hops = {
            {IPv4Address(192, 168, 1, 1), 0.5}, {IPv4Address(10, 9, 0, 1), 1.7}, {}, {IPv4Address(10, 2, 0, 2), 2.4}};
        in.toGateway = latency(30, 30, 0.4, 0.6, 0.9, 0.1);
        in.toProbe = latency(30, 30, 2.1, 2.4, 3.0, 0.2);
        all.push_back({"routed-with-hops", in});
    }
    {
        auto context = cableContext();
        context.gateway.reset();
        auto in = base(context, probeInfo(1000, Interface::Kind::ethernet, "Intel(R) Ethernet", "10.2.0.2"));
        in.hops = {{}, {IPv4Address(10, 2, 0, 2), 2.4}};
        all.push_back({"routed-without-router", in});
    }
    {
        // ICMP refused: no router pings and no trace, only the probe's echoes.
        auto in = base(cableContext(), probeInfo(1000, Interface::Kind::ethernet, "Intel(R) Ethernet", "10.2.0.2"));
        in.toProbe = latency(30, 30, 2.1, 2.4, 3.0, 0.2);
        in.icmp = PathMapInputs::ICMP::refused;
        all.push_back({"icmp-refused", in});
    }
    {
        NetworkContext origin;
        origin.interfaceName = "wlan0";
        origin.displayName = "wlan0";
        origin.kind = InterfaceKind::wifi;
        origin.subnet = IPv4Subnet(IPv4Address(192, 168, 1, 30), 24);
        auto in = base(origin, probeInfo());
        in.computerName = "Probe do escritório";
        in.toProbe = latency(30, 30, 4.0, 5.5, 9.0, 1.2);
        in.fromOrigin = true;
        all.push_back({"from-origin", in});
    }
    {
        auto in = base(cableContext(), probeInfo(300, Interface::Kind::wifi, "Hyper-V Virtual Ethernet I225"));
        in.toProbe = latency(30, 30, 3.0, 4.0, 9.0, 1.0);
        all.push_back({"probe-on-wifi", in});
    }
    {
        auto in = base(cableContext(0), probeInfo(0));
        all.push_back({"zero-mbps-links", in});
    }
    {
        // The probe went silent mid-sweep: a count from part of it, not sure.
        auto in = base(cableContext(), probeInfo());
        in.toProbe = latency(30, 30, 0.3, 0.5, 0.8, 0.05);
        in.wired = PathMap::WiredEstimate{33.1, 1, 1.06, false, 1000, 1000, 150};
        in.sweepCut = PathMapInputs::SweepCut{PathMapInputs::SweepCut::Reason::silence, 150, 360, 18};
        all.push_back({"sweep-cut-silence", in});
    }
    {
        // Large datagrams never came back, the smaller ones all did: no
        // estimate, and the map blames the size.
        auto in = base(cableContext(), probeInfo());
        in.toProbe = latency(30, 30, 0.3, 0.5, 0.8, 0.05);
        in.sweepCut =
            PathMapInputs::SweepCut{PathMapInputs::SweepCut::Reason::largestUnanswered, 15, 360, 18, 3, 15, 15};
        all.push_back({"sweep-cut-largest", in});
    }
    {
        // A path that loses 40 % each way: 19 of 30 echoes lost, and in the
        // sweep the three large packets with most of the smaller ones. The
        // map blames the path, not the size.
        auto in = base(cableContext(), probeInfo());
        in.toProbe = latency(30, 11, 0.3, 0.6, 1.1, 0.2);
        in.sweepCut = PathMapInputs::SweepCut{PathMapInputs::SweepCut::Reason::largestUnanswered, 5, 360, 18, 3, 15, 5};
        all.push_back({"sweep-cut-lossy", in});
    }
    {
        // A VPN named by the inventory's fallback, through which ICMP is refused.
        auto context = cableContext();
        context.interfaceName = "o1";
        context.displayName = "VPN (o1)";
        context.kind = InterfaceKind::vpn;
        auto in = base(context, probeInfo(std::nullopt, Interface::Kind::wifi, std::nullopt, "10.2.0.2"));
        in.toProbe = latency(30, 30, 2.1, 2.4, 3.0, 0.2);
        in.icmp = PathMapInputs::ICMP::refused;
        all.push_back({"vpn-probe-on-wifi-icmp-refused", in});
    }
    {
        auto context = cableContext(1'000'000'000);
        context.displayName = "Realtek USB 2.5GbE Family Controller";
        auto in = base(context, probeInfo(100, Interface::Kind::ethernet, "Intel(R) Ethernet Controller I225-V"));
        all.push_back({"slow-probe-link", in});
    }
    return all;
}

}  // namespace kestrava::testing
