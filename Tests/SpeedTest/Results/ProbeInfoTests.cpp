#include <gtest/gtest.h>

#include "SpeedTest/Results/RetransmitAssessment.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

using namespace kestrava;
using nlohmann::json;
using Probe = SpeedTestResult::ProbeInfo;
using Iface = Probe::NetworkInterface;

TEST(ProbeInfo, EmptyAgentDecodes) {
    const auto p = json::object().get<Probe>();
    EXPECT_EQ(p, Probe{});
    EXPECT_EQ(p.displayName(), "PC do Probe");
    EXPECT_EQ(p.nameAndAddress(), "PC do Probe");
    EXPECT_ANY_THROW(json::array().get<Probe>());
    EXPECT_ANY_THROW(json("lab").get<Probe>());
}

TEST(ProbeInfo, TolerantMembers) {
    struct Case {
        const char* what;
        json agent;
        std::function<void(const Probe&)> check;
    };
    const std::vector<Case> cases = {
        {"port too large",
         {{"port", 70000}, {"name", "lab"}},
         [](const Probe& p) {
             EXPECT_FALSE(p.port);
             EXPECT_EQ(p.name, "lab");
         }},
        {"negative port", {{"port", -1}}, [](const Probe& p) { EXPECT_FALSE(p.port); }},
        {"port as text",
         {{"port", "47474"}, {"os", "Linux"}},
         [](const Probe& p) {
             EXPECT_FALSE(p.port);
             EXPECT_EQ(p.os, "Linux");
         }},
        {"port ok", {{"port", 47474}}, [](const Probe& p) { EXPECT_EQ(p.port, 47474); }},
        {"bad address", {{"address", "10.0.0.300"}}, [](const Probe& p) { EXPECT_FALSE(p.address); }},
        {"address", {{"address", "10.0.0.3"}}, [](const Probe& p) { EXPECT_EQ(p.address, IPv4Address(10, 0, 0, 3)); }},
        {"interfaces with a number",
         {{"interfaces", json::array({json::object({{"name", "eth0"}}), 3})}},
         [](const Probe& p) { EXPECT_TRUE(p.interfaces.empty()); }},
        {"features with a number",
         {{"features", json::array({"load", 1})}},
         [](const Probe& p) { EXPECT_TRUE(p.features.empty()); }},
        {"features as text", {{"features", "load"}}, [](const Probe& p) { EXPECT_TRUE(p.features.empty()); }},
        {"cpuCount as text",
         {{"cpuCount", "8"}, {"cpuModel", "x"}},
         [](const Probe& p) {
             EXPECT_FALSE(p.cpuCount);
             EXPECT_EQ(p.cpuModel, "x");
         }},
        {"name null", {{"name", nullptr}}, [](const Probe& p) { EXPECT_FALSE(p.name); }},
        {"load malformed",
         {{"load", {{"maxConnections", "many"}}}, {"version", "2"}},
         [](const Probe& p) {
             EXPECT_FALSE(p.load);
             EXPECT_EQ(p.version, "2");
         }},
        {"load",
         {{"load", {{"maxConnections", 512}, {"backlog", 128}}}},
         [](const Probe& p) {
             EXPECT_EQ(p.load, (Probe::LoadCapability{512, 128}));
         }},
        {"features",
         {{"features", json::array({"load", "echoMtu", "peer", "Update", "x"})}},
         [](const Probe& p) {
             EXPECT_TRUE(p.supportsLoad());
             EXPECT_TRUE(p.supportsLargeEcho());
             EXPECT_TRUE(p.supportsPeer());
             EXPECT_FALSE(p.supportsUpdate());
             EXPECT_EQ(p.features.size(), 5u);
         }},
        {"ignored members",
         {{"model", "x"}, {"hardwareModel", 1}, {"cpuTopology", "y"}},
         [](const Probe& p) { EXPECT_EQ(p, Probe{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(c.agent.get<Probe>());
    }
}

TEST(ProbeInfo, InterfaceMembers) {
    auto decode = [](json j) { return j.get<Iface>(); };
    EXPECT_EQ(decode({{"kind", "ethernet"}}).kind, Iface::Kind::ethernet);
    EXPECT_EQ(decode({{"kind", "wifi"}}).kind, Iface::Kind::wifi);
    EXPECT_EQ(decode({{"kind", "Ethernet"}}).kind, Iface::Kind::other);
    EXPECT_EQ(decode({{"kind", "fibre"}}).kind, Iface::Kind::other);
    EXPECT_FALSE(decode({{"kind", 3}}).kind);
    EXPECT_FALSE(decode({{"adapter", "Intel"}}).adapter);
    EXPECT_EQ(decode({{"description", "Intel"}}).adapter, "Intel");
    EXPECT_FALSE(decode({{"up", "yes"}}).up);
    EXPECT_EQ(decode({{"linkMbps", 2500}}).linkBitsPerSecond(), 2'500'000'000ull);
    EXPECT_FALSE(decode({{"linkMbps", 0}}).linkBitsPerSecond());
    EXPECT_FALSE(decode({{"linkMbps", -1}}).linkBitsPerSecond());
    EXPECT_FALSE(decode({{"linkMbps", 1e20}}).linkBitsPerSecond());
    EXPECT_EQ(decode({{"linkMbps", 0.0000015}}).linkBitsPerSecond(), 1u);

    Iface full{std::string("eth0"),     std::string("Intel"),
               std::string("10.0.0.2"), 24,
               std::string("aa"),       1000.0,
               Iface::Kind::wifi,       false};
    const json written = full;
    EXPECT_EQ(written["description"], "Intel");
    EXPECT_EQ(written["kind"], "wifi");
    EXPECT_EQ(written.get<Iface>(), full);
    EXPECT_EQ(json(Iface{}), json::object());
    EXPECT_EQ(label(Iface::Kind::ethernet), "cabo");
    EXPECT_EQ(label(Iface::Kind::other), "outra");
}

TEST(ProbeInfo, WriteAndReadBack) {
    Probe p("lab", "1.2", "Debian", 8, "Ryzen", {Iface{}}, IPv4Address(10, 0, 0, 9), 47474);
    p.features = {"load"};
    p.platform = "linux";
    const json j = p;
    EXPECT_EQ(j["address"], "10.0.0.9");
    EXPECT_EQ(j["port"], 47474);
    EXPECT_EQ(j.get<Probe>(), p);
    const json empty = Probe{};
    EXPECT_EQ(empty, (json{{"interfaces", json::array()}, {"features", json::array()}}));
}

TEST(ProbeInfo, Names) {
    Probe p;
    p.address = IPv4Address(192, 168, 1, 20);
    p.name = "   ";
    EXPECT_EQ(p.displayName(), "192.168.1.20");
    EXPECT_EQ(p.nameAndAddress(), "192.168.1.20");
    p.name = " lab ";
    EXPECT_EQ(p.displayName(), " lab ");
    EXPECT_EQ(p.nameAndAddress(), " lab  (192.168.1.20)");
    p.name = "\t";
    p.address.reset();
    EXPECT_EQ(p.displayName(), "PC do Probe");
}

TEST(ProbeInfo, FacingInterface) {
    auto iface = [](const char* name, const char* ip, std::optional<int> prefix, std::optional<bool> up) {
        Iface i;
        i.name = name;
        i.ip = ip;
        i.prefix = prefix;
        i.up = up;
        return i;
    };
    Probe p;
    p.interfaces = {iface("en1", "192.168.0.9", std::nullopt, true), iface("en0", "10.0.0.7", 24, false),
                    iface("en2", "10.0.0.8", 24, std::nullopt)};
    p.address = IPv4Address(10, 0, 0, 5);
    EXPECT_EQ(p.facingInterface()->name, "en2");
    p.address.reset();
    EXPECT_EQ(p.facingInterface()->name, "en1");
    p.address = IPv4Address(10, 0, 0, 7);
    EXPECT_EQ(p.facingInterface()->name, "en0");  // the exact address wins even when down
    p.interfaces = {iface("a", "x", std::nullopt, false), iface("b", "y", std::nullopt, false)};
    EXPECT_EQ(p.facingInterface()->name, "a");
    p.interfaces.clear();
    EXPECT_FALSE(p.facingInterface());
}

TEST(ProbeSideFigures, UdpGrades) {
    auto udp = [](int sent, int lost, std::optional<double> jitter) {
        SpeedTestResult::UDPQuality q;
        q.sent = sent;
        q.received = sent - lost;
        q.lost = lost;
        q.jitterMs = jitter;
        return q;
    };
    EXPECT_EQ(udp(1000, 0, 4).quality(), Quality::good);
    EXPECT_EQ(udp(1000, 3, 40).quality(), Quality::critical);
    EXPECT_EQ(udp(1000, 10, 1).quality(), Quality::fair);
    EXPECT_EQ(udp(1000, 0, std::nullopt).quality(), Quality::excellent);
    EXPECT_EQ(udp(1000, 0, 2).quality(), Quality::excellent);
    EXPECT_EQ(udp(1000, 0, 15).quality(), Quality::fair);
    EXPECT_EQ(udp(1000, 60, 1).quality(), Quality::critical);
    EXPECT_FALSE(udp(0, 0, 1).quality());
    auto negative = udp(100, -2, std::nullopt);
    EXPECT_EQ(negative.lossPercent(), 0.0);
    SpeedTestResult::UDPQuality order;
    order.sent = 200;
    order.received = 100;
    order.outOfOrder = 5;
    EXPECT_DOUBLE_EQ(*order.outOfOrderPercent(), 5);
    order.received = 0;
    EXPECT_FALSE(order.outOfOrderPercent());
}

TEST(ProbeSideFigures, RetransmissionsAndStrictJson) {
    using A = RetransmitAssessment;
    EXPECT_EQ(A(0.1, true), A(A::low));
    EXPECT_EQ(A(0.1, true).quality(), Quality::good);
    EXPECT_EQ(A(0.11, true), A(A::high));
    EXPECT_EQ(A(0.11, true).quality(), Quality::poor);
    EXPECT_EQ(A(1.0, false), A(A::low));
    EXPECT_EQ(A(0, true), A(A::none));
    EXPECT_EQ(A(0, true).quality(), Quality::excellent);

    SpeedTestResult::TCPStats tcp;
    tcp.retransmitPackets = 3;
    tcp.sentPackets = 0;
    tcp.retransmitBytes = 100;
    tcp.sentBytes = 10'000;
    EXPECT_DOUBLE_EQ(*tcp.retransmitPercent(), 1);
    tcp.sentPackets = 300;
    EXPECT_DOUBLE_EQ(*tcp.retransmitPercent(), 1);  // packets first
    tcp.retransmitPackets = 6;
    EXPECT_DOUBLE_EQ(*tcp.retransmitPercent(), 2);
    EXPECT_TRUE(tcp.hasRetransmitData());
    EXPECT_FALSE(SpeedTestResult::TCPStats{}.retransmitPercent());
    EXPECT_FALSE(SpeedTestResult::TCPStats{}.hasRetransmitData());

    EXPECT_EQ(json(SpeedTestResult::TCPStats{}), (json{{"source", "probe"}}));
    EXPECT_ANY_THROW((json{{"retransmitPackets", 1}}.get<SpeedTestResult::TCPStats>()));
    EXPECT_ANY_THROW((json{{"source", "mac"}, {"sentBytes", "1"}}.get<SpeedTestResult::TCPStats>()));
    EXPECT_ANY_THROW((json{{"avg", true}}.get<SpeedTestResult::CPUUsage>()));
    EXPECT_EQ((json{{"avg", 12.5}}.get<SpeedTestResult::CPUUsage>()), (SpeedTestResult::CPUUsage{12.5, std::nullopt}));
    EXPECT_EQ(label(SpeedTestResult::Side::origin), "Probe de origem");
    EXPECT_EQ(label(SpeedTestResult::Side::mac), "este computador");
}
