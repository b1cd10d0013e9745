#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "LanCore/Formatting/Fmt.hpp"
#include "PathMapFixtures.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathHop.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::testing {
namespace {

const std::filesystem::path goldenFolder =
    std::filesystem::path(KESTRAVA_SOURCE_DIR) / "Tests/SpeedTest/Map/PathMapBuilder/Golden";

// A vendor list of two entries, so that the vendor rows do not depend on
// the machine's copy of the registry.
class PathMapBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static TempFolder folder;
        std::ofstream(folder.path() / "oui.tsv") << "F0A731\tRoteadores Exemplo Ltda\n3C8472\tRadios Exemplo SA\n";
        ::setenv("KESTRAVA_RESOURCES", folder.path().c_str(), 1);
    }
    static PathMap::Date date() { return PathMap::Date(std::chrono::seconds(1'777'636'800)); }
};

std::vector<std::string> titles(const PathMap& map) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < map.nodes.size(); ++i) {
        out.push_back(map.nodes[i].title);
        if (i < map.segments.size()) out.push_back(map.segments[i].title);
    }
    return out;
}

TEST_F(PathMapBuilderTest, EveryFixtureGivesItsGoldenMap) {
    const bool write = std::getenv("KESTRAVA_WRITE_GOLDEN") != nullptr;
    for (const auto& fixture : pathMapFixtures()) {
        SCOPED_TRACE(fixture.name);
        const PathMap map = PathMapBuilder::build(fixture.inputs, date());
        ASSERT_EQ(map.segments.size() + 1, map.nodes.size());
        for (std::size_t i = 0; i < map.nodes.size(); ++i) EXPECT_EQ(map.nodes[i].id, static_cast<std::int64_t>(i));
        for (std::size_t i = 0; i < map.segments.size(); ++i)
            EXPECT_EQ(map.segments[i].id, static_cast<std::int64_t>(i));
        const nlohmann::json json = map;
        const auto file = goldenFolder / (fixture.name + ".json");
        if (write) std::ofstream(file) << json.dump(2) << "\n";
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        const auto golden = nlohmann::json::parse(in);
        EXPECT_EQ(json, golden) << json.dump(2);
        EXPECT_EQ(golden.get<PathMap>(), map);
        // A sentence never rests on a missing value.
        for (const auto& f : map.findings) EXPECT_EQ(f.find(Fmt::missing), std::string::npos) << f;
    }
}

TEST_F(PathMapBuilderTest, LayoutsReadInPathOrder) {
    const auto fixtures = pathMapFixtures();
    const auto layout = [&](const std::string& name) {
        for (const auto& f : fixtures)
            if (f.name == name) return titles(PathMapBuilder::build(f.inputs, date()));
        return std::vector<std::string>{};
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(layout("cable-same-network"), (V{"Este computador", "Rede com fio", "PC do Probe"}));
    EXPECT_EQ(layout("cable-two-switches"),
              (V{"Este computador", "Cabo · 1 Gbps", "2 switches", "Cabo · 1 Gbps", "PC do Probe"}));
    EXPECT_EQ(layout("wifi-router-box"),
              (V{"Este computador", "Wi-Fi 5 · 5 GHz", "Roteador com Wi-Fi", "Cabo · 1 Gbps", "PC do Probe"}));
    EXPECT_EQ(layout("wifi-access-point"), (V{"Este computador", "Wi-Fi 5 · 5 GHz", "Ponto de acesso", "Rede com fio",
                                              "Roteador", "Cabo · 1 Gbps", "PC do Probe"}));
    EXPECT_EQ(layout("routed-with-hops"),
              (V{"Este computador", "Cabo · 1 Gbps", "Roteador", "Rede roteada", "Roteador 2", "Rede roteada",
                 "Roteador 3", "Cabo · 1 Gbps", "PC do Probe"}));
    EXPECT_EQ(layout("routed-without-router"),
              (V{"Este computador", "Cabo · 1 Gbps", "Roteador", "Cabo · 1 Gbps", "PC do Probe"}));
    EXPECT_EQ(layout("from-origin"),
              (V{"Probe de origem", "Wi-Fi", "Roteador / ponto de acesso", "Cabo · 1 Gbps", "PC do Probe"}));
    EXPECT_EQ(layout("zero-mbps-links"), (V{"Este computador", "Rede com fio", "PC do Probe"}));
    // Without a trace the stretch past the router is a route not measured,
    // not the probe's cable, and the summary says so.
    EXPECT_EQ(layout("icmp-refused"),
              (V{"Este computador", "Cabo · 1 Gbps", "Roteador", "Rota não medida", "PC do Probe"}));
    for (const auto& f : fixtures)
        if (f.name == "icmp-refused" || f.name == "routed-without-router")
            EXPECT_EQ(PathMapBuilder::build(f.inputs, date()).summaryLine(),
                      f.name == "icmp-refused" ? "Este computador → Roteador → (rota não medida) → PC do Probe"
                                               : "Este computador → Roteador → PC do Probe");
}

TEST_F(PathMapBuilderTest, HelpersFollowTheirRules) {
    const auto mac = [](const char* text) { return *MACAddress::parse(text); };
    const auto router = mac("00:11:22:33:44:80");
    EXPECT_TRUE(PathMapBuilder::sameDevice(mac("02:11:22:33:44:80"), router));
    EXPECT_TRUE(PathMapBuilder::sameDevice(mac("00:11:22:33:44:C0"), router));
    EXPECT_TRUE(PathMapBuilder::sameDevice(mac("00:11:22:33:44:40"), router));
    EXPECT_FALSE(PathMapBuilder::sameDevice(mac("00:11:22:33:44:C1"), router));
    EXPECT_FALSE(PathMapBuilder::sameDevice(mac("00:12:22:33:44:80"), router));
    EXPECT_FALSE(PathMapBuilder::sameDevice(mac("00:11:23:33:44:80"), router));
    EXPECT_EQ(PathMapBuilder::phy(866.7), "867 Mbps");
    EXPECT_EQ(PathMapBuilder::phy(1201), "1.201 Mbps");
    EXPECT_EQ(PathMapBuilder::cableTitle(1000), "Cabo · 1 Gbps");
    EXPECT_EQ(PathMapBuilder::cableTitle(2500), "Cabo · 2,5 Gbps");
    EXPECT_EQ(PathMapBuilder::cableTitle(std::nullopt), "Cabo");
    EXPECT_EQ(PathMapBuilder::speed(1e300), "—") << "beyond the 64-bit range";

    const std::vector<std::pair<const char*, std::optional<double>>> adapters = {{"Intel X550 10GbE", 10000},
                                                                                 {"Aquantia 10G Ethernet", 10000},
                                                                                 {"Card 10G", 10000},
                                                                                 {"NIC 10GBase-T", 10000},
                                                                                 {"Combo 1G/10G", 10000},
                                                                                 {"Realtek 5GbE", 5000},
                                                                                 {"Realtek 2.5GbE", 2500},
                                                                                 {"USB 2500 Mbps", 2500},
                                                                                 {"Intel I225-V", 2500},
                                                                                 {"Intel i226", 2500},
                                                                                 {"RTL8125B", 2500},
                                                                                 {"RTL8156 USB", 2500},
                                                                                 {"Adapter 2,5 GbE", std::nullopt},
                                                                                 {"Realtek RTL8111", std::nullopt}};
    for (const auto& [name, mbps] : adapters) EXPECT_EQ(PathMapBuilder::adapterCapabilityMbps(name), mbps) << name;
    EXPECT_EQ(PathMapBuilder::adapterCapabilityMbps(std::nullopt), std::nullopt);
    EXPECT_TRUE(PathMapBuilder::isVirtualAdapter("vEthernet (Default Switch)"));
    EXPECT_TRUE(PathMapBuilder::isVirtualAdapter("Hyper-V Virtual Ethernet Adapter"));
    EXPECT_FALSE(PathMapBuilder::isVirtualAdapter("Intel(R) Ethernet"));
    EXPECT_FALSE(PathMapBuilder::isVirtualAdapter(std::nullopt));
}

TEST_F(PathMapBuilderTest, FindingsWeighBothLinksAndTheWiFi) {
    auto in = base(cableContext(), probeInfo());
    using V = std::vector<std::string>;
    EXPECT_EQ(PathMapBuilder::findings(in, 1000, 1000, std::nullopt, false, true),
              (V{"Gargalo provável: o link do computador, de 1 Gbps."}));

    in = base(wifiContext(), probeInfo());
    in.wifi = wifiLink("F0:A7:31:10:20:30");
    in.wifi->txRateMbps = 866;
    auto findings = PathMapBuilder::findings(in, std::nullopt, 1000, std::nullopt, false, true);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0],
              "Gargalo provável: o Wi-Fi do computador. A taxa física é 866 Mbps, mas no Wi-Fi a vazão real costuma "
              "ficar em metade disso ou menos, e download e upload dividem o canal. Depois dele, o link do PC do "
              "Probe, de 1 Gbps.");
    findings = PathMapBuilder::findings(in, std::nullopt, 300, std::nullopt, false, true);
    EXPECT_EQ(findings[0], "Gargalo provável: o link do PC do Probe, de 300 Mbps.");

    // The width rule: 40 MHz says nothing, 20 MHz does; 2,4 GHz only names the band.
    in.wifi->widthMHz = 40;
    EXPECT_EQ(PathMapBuilder::findings(in, std::nullopt, 1000, std::nullopt, false, true).size(), 2u);
    in.wifi->widthMHz = 20;
    findings = PathMapBuilder::findings(in, std::nullopt, 1000, std::nullopt, false, true);
    EXPECT_EQ(findings[1], "Canal de 20 MHz: estreito para 5 GHz. Com 80 MHz, a taxa física sobe bastante.");

    // No loss and a p95 of exactly 20 ms: nothing about the router.
    in = base(wifiContext(), probeInfo());
    in.toGateway = latency(30, 30, 1, 2, 20, 1);
    for (const auto& f : PathMapBuilder::findings(in, std::nullopt, std::nullopt, std::nullopt, false, true))
        EXPECT_EQ(f.find("roteador)"), std::string::npos) << f;

    // Another network: only the router in the trace reads "um roteador".
    in = base(cableContext(), probeInfo(1000, Interface::Kind::ethernet, std::nullopt, "10.2.0.2"));
    in.hops = {{IPv4Address(192, 168, 1, 1), 0.5}, {IPv4Address(10, 2, 0, 2), 1.0}};
    findings = PathMapBuilder::findings(in, 1000, 1000, std::nullopt, false, false);
    EXPECT_EQ(findings.back(),
              "O Probe está em outra rede: o caminho passa por um roteador, que também entra na medida.");
    in.hops.insert(in.hops.begin() + 1, {IPv4Address(10, 1, 0, 1), 0.7});
    EXPECT_EQ(PathMapBuilder::findings(in, 1000, 1000, std::nullopt, false, false).back(),
              "O Probe está em outra rede: o caminho passa por 2 roteadores, que também entram na medida.");
}

// The trace's first hop is the router the path leaves by, answered or not;
// the diagram draws it once, and the sentence counts the routers the diagram
// draws.
TEST_F(PathMapBuilderTest, TheDiagramAndTheSentenceCountTheSameRouters) {
    const IPv4Address gateway(192, 168, 1, 1), probe(10, 2, 0, 2), middle(10, 9, 0, 1), other(192, 168, 9, 1);
    const PathHop silent{};
    const struct {
        const char* name;
        bool withGateway;
        std::vector<PathHop> hops;
        std::vector<std::string> routers;
    } cases[] = {
        {"the router's answer lost", true, {silent, {middle, 1.7}, {probe, 2.4}}, {"Roteador", "Roteador 2"}},
        {"the router's answer lost, nothing further", true, {silent, {probe, 2.4}}, {"Roteador"}},
        {"three silent hops", true, {silent, silent, silent}, {"Roteador", "Roteador 2", "Roteador 3"}},
        {"every hop answered", true, {{gateway, 0.5}, {middle, 1.7}, {probe, 2.4}}, {"Roteador", "Roteador 2"}},
        {"a silent middle hop",
         true,
         {{gateway, 0.5}, silent, {middle, 1.7}, {probe, 2.4}},
         {"Roteador", "Roteador 2", "Roteador 3"}},
        {"the router answering from another address",
         true,
         {{other, 0.5}, {middle, 1.7}, {probe, 2.4}},
         {"Roteador", "Roteador 2"}},
        {"no router in the context", false, {{other, 0.5}, silent, {probe, 2.4}}, {"Roteador", "Roteador 2"}},
        {"the probe at the first hop", true, {{probe, 0.4}}, {"Roteador"}},
        {"no trace", true, {}, {"Roteador"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = cableContext();
        if (!c.withGateway) context.gateway.reset();
        auto in = base(context, probeInfo(1000, Interface::Kind::ethernet, "Intel(R) Ethernet", "10.2.0.2"));
        in.hops = c.hops;
        const PathMap map = PathMapBuilder::build(in, date());
        std::vector<std::string> routers;
        for (const auto& node : map.nodes)
            if (node.kind == PathMap::NodeKind::router || node.kind == PathMap::NodeKind::hop)
                routers.push_back(node.title);
        EXPECT_EQ(routers, c.routers);
        const std::string sentence =
            c.routers.size() == 1
                ? std::string(
                      "O Probe está em outra rede: o caminho passa por um roteador, que também entra na medida.")
                : "O Probe está em outra rede: o caminho passa por " + std::to_string(c.routers.size()) +
                      " roteadores, que também entram na medida.";
        EXPECT_NE(std::find(map.findings.begin(), map.findings.end(), sentence), map.findings.end())
            << ::testing::PrintToString(map.findings);
    }
}

// Measured from an origin, its own link is the origin's; a slope below zero
// is no delay per byte; 0 Mbps is a link that came up at nothing.
TEST_F(PathMapBuilderTest, TextsNameTheMeasuringSideAndOnlyRealFigures) {
    using V = std::vector<std::string>;
    auto in = base(cableContext(100'000'000), probeInfo(1000));
    in.fromOrigin = true;
    EXPECT_EQ(PathMapBuilder::findings(in, 100, 1000, std::nullopt, false, true),
              (V{"Gargalo provável: o link da origem, de 100 Mbps.",
                 "A origem ligou a 100 Mbps. Se o adaptador e o switch são gigabit, confira o cabo: o gigabit precisa "
                 "dos 4 pares.",
                 "A origem (100 Mbps) e o Probe (1 Gbps) ligaram em velocidades diferentes: há pelo menos um switch "
                 "entre eles."}));

    const auto slopeRow = [](const PathMap& map) {
        std::optional<std::string> row;
        for (const auto& d : map.segments.back().details)
            if (d.label == "Atraso por byte") row = d.value;
        return row;
    };
    in = base(cableContext(), probeInfo());
    for (const double slope : {-8.8, 12.46}) {
        in.wired = PathMap::WiredEstimate{slope, 0, -0.3, false, 1000, 1000, 300};
        const PathMap map = PathMapBuilder::build(in, date());
        if (slope < 0)
            EXPECT_FALSE(slopeRow(map)) << *slopeRow(map);
        else
            EXPECT_EQ(slopeRow(map), "12,5 ns (ida e volta)");
    }

    // A link at 0 Mbps counts, yet no sentence shows its dash: it says the
    // link reports no speed, and no "different speeds" is built on it.
    in = base(cableContext(0), probeInfo(0, Interface::Kind::ethernet, "Intel I225-V"));
    in.context.displayName = "Realtek 2.5GbE";
    EXPECT_EQ(PathMapBuilder::findings(in, 0, 1000, std::nullopt, false, true),
              (V{"Gargalo provável: o link do computador, que não informa a velocidade.",
                 "O adaptador do computador é de 2,5 Gbps, mas o link dele não informa a velocidade a que ligou.",
                 "O link do computador não informa a velocidade. Se o adaptador e o switch são gigabit, confira o "
                 "cabo: o gigabit precisa dos 4 pares."}));
    in.context.displayName = "Ethernet";
    EXPECT_EQ(PathMapBuilder::findings(in, 1000, 0, "Hyper-V Virtual Ethernet I225", false, true),
              (V{"Gargalo provável: o link do PC do Probe, que não informa a velocidade.",
                 "A placa do PC do Probe é de 2,5 Gbps, mas o link dela não informa a velocidade a que ligou.",
                 "A placa do Probe é uma ponte virtual (Hyper-V Virtual Ethernet I225): o link é o da placa física "
                 "por trás dela, que não aparece pelo nome. Se a placa física for mais rápida, quem limita é o "
                 "aparelho na outra ponta do cabo (switch ou roteador).",
                 "O link do PC do Probe não informa a velocidade. Se a placa e o switch são gigabit, o cabo pode "
                 "estar com um par rompido ou ser de 4 vias: o gigabit precisa dos 4 pares."}));
}

// A sweep cut short says why, how much it got, and what that leaves.
TEST_F(PathMapBuilderTest, ACutSweepIsSaidWithItsReasonAndWhatItLeaves) {
    using Reason = PathMapInputs::SweepCut::Reason;
    const auto count = PathMap::WiredEstimate{33.1, 1, 1.06, false, 1000, 1000, 150};
    const auto noCount = PathMap::WiredEstimate{33.1, std::nullopt, std::nullopt, false, std::nullopt, 1000, 150};
    const struct {
        Reason reason;
        std::int64_t answered;
        std::optional<PathMap::WiredEstimate> wired;
        std::string text;
    } cases[] = {
        {Reason::silence, 54, std::nullopt,
         "A varredura de tamanhos de pacote parou antes do fim, com 54 respostas das 360 previstas: 18 pacotes "
         "seguidos ficaram sem resposta. Sem amostras suficientes, o mapa não estima os switches."},
        {Reason::timeLimit, 1, std::nullopt,
         "A varredura de tamanhos de pacote parou antes do fim, com 1 resposta das 360 previstas: o mapa chegou ao "
         "seu limite de tempo. Sem amostras suficientes, o mapa não estima os switches."},
        {Reason::relayLost, 1'176, count,
         "A varredura de tamanhos de pacote parou antes do fim, com 1.176 respostas das 360 previstas: a conexão "
         "do teste entre Probes caiu. A contagem de switches fica com pouca certeza."},
        {Reason::timeLimit, 150, noCount,
         "A varredura de tamanhos de pacote parou antes do fim, com 150 respostas das 360 previstas: o mapa chegou "
         "ao seu limite de tempo."},
    };
    for (const auto& c : cases) {
        auto in = base(cableContext(), probeInfo());
        in.wired = c.wired;
        in.sweepCut = PathMapInputs::SweepCut{c.reason, c.answered, 360, 18};
        const auto findings = PathMapBuilder::findings(in, 1000, 1000, std::nullopt, false, true);
        EXPECT_NE(std::find(findings.begin(), findings.end(), c.text), findings.end())
            << ::testing::PrintToString(findings);
    }
    // Cut at the third round: the large packets are blamed only when the
    // smaller ones came back, i.e. when losing every large one at the smaller
    // ones' rate is less likely than one time in twenty.
    const std::string third = "A varredura de tamanhos de pacote parou na terceira rodada: ";
    const std::string none = " Sem amostras suficientes, o mapa não estima os switches.";
    const struct {
        std::int64_t largestSent, smallerSent, smallerAnswered;
        std::string text;
    } thirdRound[] = {
        {3, 15, 15, third + "nenhum pacote de 1472 bytes voltou (o caminho pode descartar pacotes grandes)." + none},
        {3, 15, 10, third + "nenhum pacote de 1472 bytes voltou (o caminho pode descartar pacotes grandes)." + none},
        // 40 % lost each way: three large ones lost one time in four.
        {3, 15, 5,
         third +
             "nenhum pacote de 1472 bytes voltou, e dos menores só voltaram 5 de 15 (o caminho perdeu os pacotes, "
             "não só os grandes)." +
             none},
        {3, 15, 9,
         third +
             "nenhum pacote de 1472 bytes voltou, e dos menores só voltaram 9 de 15 (o caminho perdeu os pacotes, "
             "não só os grandes)." +
             none},
        {1, 10, 1,
         third +
             "nenhum pacote de 1472 bytes voltou, e dos menores só voltou 1 de 10 (o caminho perdeu os pacotes, "
             "não só os grandes)." +
             none},
        {3, 15, 0, third + "nenhum dos 18 pacotes voltou (o caminho perdeu os pacotes)." + none},
    };
    for (const auto& c : thirdRound) {
        auto in = base(cableContext(), probeInfo());
        in.sweepCut = PathMapInputs::SweepCut{
            Reason::largestUnanswered, c.smallerAnswered, 360, 18, c.largestSent, c.smallerSent, c.smallerAnswered};
        const auto findings = PathMapBuilder::findings(in, 1000, 1000, std::nullopt, false, true);
        EXPECT_NE(std::find(findings.begin(), findings.end(), c.text), findings.end())
            << c.smallerAnswered << " of " << c.smallerSent << ": " << ::testing::PrintToString(findings);
    }
    // Without a cut nothing is said of the sweep.
    auto in = base(cableContext(), probeInfo());
    in.wired = count;
    for (const auto& f : PathMapBuilder::findings(in, 1000, 1000, std::nullopt, false, true))
        EXPECT_EQ(f.find("varredura"), std::string::npos) << f;
}

TEST(PathHopTest, JSONLeavesOutWhatIsMissingAndRefusesABadAddress) {
    const PathHop hop{IPv4Address(10, 0, 0, 1), 1.5};
    const nlohmann::json j = hop;
    EXPECT_EQ(j, nlohmann::json::parse(R"({"address":"10.0.0.1","rttMs":1.5})"));
    EXPECT_EQ(j.get<PathHop>(), hop);
    EXPECT_EQ(nlohmann::json(PathHop{}), nlohmann::json::object());
    EXPECT_EQ(nlohmann::json::object().get<PathHop>(), PathHop{});
    EXPECT_ANY_THROW((void)nlohmann::json::parse(R"({"address":"10.0.0.256"})").get<PathHop>());
}

}  // namespace
}  // namespace kestrava::testing
