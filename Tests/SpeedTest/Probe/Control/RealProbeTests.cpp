// Against the real probe server on loopback.
#include <gtest/gtest.h>

#include <regex>

#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "Support/FreePort.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using In = KVTPIncoming;
using O = KVTPOutgoing;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

In::Welcome hello(KVTPControl& control) {
    control.send(O::Hello{KVTP::clientDescription()});
    return control.expect(5, "apresentação do Probe", [](const In& m) -> std::optional<In::Welcome> {
        if (auto* w = m.get<In::Welcome>()) return *w;
        return std::nullopt;
    });
}

}  // namespace

class RealProbe : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        auto c = configuration();
        c.timeouts.dataConnections = 30;  // keeps a test's slot held while the checks run
        startServer(c);
    }
};

TEST_F(RealProbe, HelloGetsAWelcomeWithSessionAndAgent) {
    auto control = KVTPControl::open(loopback, port, std::nullopt, 2);
    const auto welcome = hello(*control);
    EXPECT_TRUE(std::regex_match(welcome.session.description(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(welcome.probe.version, "9.9.9");
    EXPECT_TRUE(welcome.probe.name);
    EXPECT_TRUE(welcome.probe.supportsLargeEcho());
    control->close();
}

TEST_F(RealProbe, InfoDescribesTheProbeAndSaysWhenItIsBusy) {
    const auto idle = ProbeInfoQuery::fetchInfo(loopback, port, std::nullopt, 2);
    EXPECT_EQ(idle.probe.version, "9.9.9");
    EXPECT_EQ(idle.probe.address, loopback);
    EXPECT_EQ(idle.probe.port, port);
    EXPECT_EQ(idle.busy, false);

    // Another client holds the test slot: its TCP test waits for data connections.
    auto holder = KVTPControl::open(loopback, port, std::nullopt, 2);
    (void)hello(*holder);
    holder->send(O::TCP{O::TCPTestDirection::upload, 1, 10});
    (void)holder->expect(5, "pronto", [](const In& m) -> std::optional<int> {
        return m.is<In::Ready>() ? std::optional<int>(1) : std::nullopt;
    });

    const auto busy = ProbeInfoQuery::fetchInfo(loopback, port, std::nullopt, 2);
    EXPECT_EQ(busy.busy, true);
    EXPECT_EQ(busy.probe.version, "9.9.9");

    auto second = KVTPControl::open(loopback, port, std::nullopt, 2);
    try {
        (void)hello(*second);
        ADD_FAILURE() << "a second client was welcomed";
    } catch (const ProbeFailure& f) {
        ASSERT_EQ(f.kind(), ProbeFailure::Kind::busy);
        ASSERT_TRUE(f.text());
        EXPECT_TRUE(f.text()->starts_with("O Kestrava Probe está ocupado com ")) << *f.text();
        EXPECT_TRUE(f.text()->ends_with(". Tente de novo em instantes.")) << *f.text();
        // The probe's sentence continues after the colon, in lower case.
        EXPECT_EQ(std::string(f.what()),
                  "O Kestrava Probe está ocupado com o teste de outro aparelho: o" + f.text()->substr(1));
    }
    second->close();
    holder->sendQuietly(O::Stop{});
    holder->close();
}

TEST(ClosedPort, GivesTheRefusedText) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    try {
        (void)ProbeInfoQuery::fetchInfo(loopback, port, std::nullopt, 2);
        FAIL();
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(std::string(f.what()),
                  "127.0.0.1:" + std::to_string(port) +
                      " recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta TCP " +
                      std::to_string(port) + ").");
    }
}
