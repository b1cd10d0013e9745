// The UDP service in network namespaces that the tests create: broadcast
// discovery on veth links, loss made by an nftables rule, and sends that the
// system refuses. Needs root, ip and nft; skipped otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "Support/NetworkNamespace.hpp"
#include "UDPTestSupport.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::ControlClient;
using testing::Datagram;
using testing::UDPClient;

const IPv4Address loopback(127, 0, 0, 1);

class UDPNamespaceTest : public testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        std::string reason = testnet::unavailableReason();
        if (reason.empty() && testnet::run({"nft", "--version"}) != 0) reason = "nftables (nft) is missing";
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
    void TearDown() override {
        // The server's sockets live in the namespaces: stop it before they go.
        ServerFixture::TearDown();
        server.reset();
    }

    static nlohmann::json udpRequest(const std::string& direction, double rate, int size, double duration) {
        return {{"type", "udp"},
                {"direction", direction},
                {"rateMbps", rate},
                {"packetSize", size},
                {"duration", duration}};
    }

    testnet::Namespaces spaces;
};

// The probe in the middle of two links; a client on each broadcasts.
TEST_F(UDPNamespaceTest, BroadcastDiscoveryIsAnsweredFromTheArrivalInterface) {
    const std::string probe = spaces.add("probe"), left = spaces.add("left"), right = spaces.add("right");
    testnet::Namespaces::link(probe, "kvp-l", "10.91.1.1/24", left, "kvc-l", "10.91.1.2/24");
    testnet::Namespaces::link(probe, "kvp-r", "10.91.2.1/24", right, "kvc-r", "10.91.2.2/24");
    // A second address on the same link: a reply to it must not leave from the first.
    testnet::must({"ip", "-n", probe, "addr", "add", "10.91.2.7/24", "dev", "kvp-r"});
    {
        testnet::InNamespace in(probe);
        auto c = configuration();
        c.bindAddress = IPv4Address::any;
        startServer(testing::udpOnly(c));
    }
    struct Side {
        std::string ns, device;
        IPv4Address probeAddress;
    };
    for (const Side& side :
         {Side{right, "kvc-r", IPv4Address(10, 91, 2, 1)}, Side{left, "kvc-l", IPv4Address(10, 91, 1, 1)}}) {
        testnet::InNamespace in(side.ns);
        UDPClient client(IPv4Address::any);
        client.enableBroadcast(side.device);
        // The first inventory of the host may still be on its way: ask until it names an address.
        std::optional<testing::Received> reply;
        nlohmann::json body;
        ASSERT_TRUE(eventually(
            [&] {
                client.sendTo(Datagram{'K', 'V', 'Q', 'D', 1}, IPv4Address(255, 255, 255, 255), port);
                reply = client.receive(300ms);
                if (!reply) return false;
                body = nlohmann::json::parse(reply->bytes.begin() + 4, reply->bytes.end());
                return body["ip"] != "0.0.0.0";
            },
            4000ms))
            << side.device;
        EXPECT_EQ(reply->source(), side.probeAddress) << side.device;
        EXPECT_EQ(body["ip"], side.probeAddress.description()) << side.device;

        // Unicast to the probe's address: that address, from that address.
        UDPClient unicast(IPv4Address::any);
        ASSERT_TRUE(unicast.sendTo(Datagram{'K', 'V', 'Q', 'D', 1}, side.probeAddress, port));
        const auto direct = unicast.receive(1000ms);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->source(), side.probeAddress);
        EXPECT_EQ(nlohmann::json::parse(direct->bytes.begin() + 4, direct->bytes.end())["ip"],
                  side.probeAddress.description());
    }
    {
        testnet::InNamespace in(right);
        UDPClient client(IPv4Address::any);
        const IPv4Address secondary(10, 91, 2, 7);
        ASSERT_TRUE(client.sendTo(Datagram{'K', 'V', 'Q', 'D', 1}, secondary, port));
        const auto reply = client.receive(1000ms);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->source(), secondary);
        EXPECT_EQ(nlohmann::json::parse(reply->bytes.begin() + 4, reply->bytes.end())["ip"], "10.91.2.7");
        Datagram echo = testing::bytesOf("KVQE");
        echo.resize(40, 5);
        ASSERT_TRUE(client.sendTo(echo, secondary, port));
        const auto echoed = client.receive(1000ms);
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed->source(), secondary);
        EXPECT_EQ(echoed->bytes, echo);
    }
}

TEST_F(UDPNamespaceTest, UploadThroughATenPercentDropShowsAboutTenPercentLost) {
    const std::string ns = spaces.add("loss");
    testnet::InNamespace in(ns);
    startServer(testing::udpOnly(configuration()));
    testnet::Namespaces::nft(ns,
                             "table inet kvloss {\n"
                             "  chain input {\n"
                             "    type filter hook input priority 0; policy accept;\n"
                             "    udp dport " +
                                 std::to_string(port) +
                                 " numgen random mod 10 == 0 drop\n"
                                 "  }\n"
                                 "}\n",
                             (folder / "loss.nft").string());
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    ASSERT_TRUE(control.send(udpRequest("upload", 10, 1250, 3)));
    ASSERT_TRUE(control.readType("ready"));
    UDPClient client;
    const auto upload = testing::sendUpload(client, loopback, port, *token, {UDPTestDirection::upload, 10, 1250, 3});
    EXPECT_EQ(upload.failures, 0);
    testing::expectShortOnlyPastTheHardEnd(upload.sent, testing::PacedStream::of(10, 1250, 3, 3000), upload.seconds);
    ASSERT_TRUE(control.send({{"type", "udpDone"}, {"sent", upload.sent}}));
    const auto result = control.readType("udpResult");
    ASSERT_TRUE(result);
    // The share is of what was sent: binomial, 10 % within 5.5 standard
    // deviations (0.55 % each for 3,000 packets).
    ASSERT_GT(upload.sent, 0);
    const double sent = static_cast<double>(upload.sent);
    EXPECT_EQ((*result)["sent"], upload.sent);
    EXPECT_EQ((*result)["received"].get<std::int64_t>() + (*result)["lost"].get<std::int64_t>(), upload.sent);
    const double lost = (*result)["lost"].get<double>() / sent * 100.0;
    const double spread = 5.5 * std::sqrt(10.0 * 90.0 / sent);
    EXPECT_GT(lost, 10.0 - spread);
    EXPECT_LT(lost, 10.0 + spread);
    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    EXPECT_NEAR(*server->status().last->udpLossPercent(), lost, 1e-9);
}

TEST_F(UDPNamespaceTest, RepliesTheSystemRefusesAreCountedAndLoggedOnce) {
    const std::string ns = spaces.add("reject");
    testnet::InNamespace in(ns);
    startServer(testing::udpOnly(configuration()));
    testnet::Namespaces::nft(ns,
                             "table inet kvreject {\n"
                             "  chain output {\n"
                             "    type filter hook output priority 0; policy accept;\n"
                             "    udp sport " +
                                 std::to_string(port) +
                                 " reject\n"
                                 "  }\n"
                                 "}\n",
                             (folder / "reject.nft").string());
    UDPClient client;
    Datagram echo = testing::bytesOf("KVQE");
    echo.resize(64, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.sendTo(echo, loopback, port));
        EXPECT_FALSE(client.receive(100ms));
    }
    EXPECT_TRUE(eventually([&] { return server->status().udpRepliesRefused == 3; }, 3000ms))
        << server->status().udpRepliesRefused;
    EXPECT_TRUE(server->status().lastRefusalAt.has_value());
    EXPECT_EQ(server->status().echoesAnswered, 0u);

    // A download towards the same client: its test packets are refused too,
    // 50 failures end it, and they add to the same counter.
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    ASSERT_TRUE(client.sendTo(testing::registration(*token), loopback, port));  // its confirmation is refused: 4
    ASSERT_TRUE(eventually([&] { return server->status().udpRepliesRefused == 4; }, 3000ms));
    ASSERT_TRUE(control.send(udpRequest("download", 10, 1250, 2)));
    ASSERT_TRUE(control.readType("ready"));
    const auto done = control.readType("udpDone", 5000ms);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["sent"], 0);
    EXPECT_TRUE(eventually([&] { return server->status().udpRepliesRefused == 54; }, 3000ms))
        << server->status().udpRepliesRefused;

    const std::string log = logText();
    std::size_t warnings = 0;
    for (auto at = log.find("O Linux recusou uma resposta UDP ("); at != std::string::npos;
         at = log.find("O Linux recusou uma resposta UDP (", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_NE(log.find("UDP download: o Linux recusou 50 envios ("), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrava
