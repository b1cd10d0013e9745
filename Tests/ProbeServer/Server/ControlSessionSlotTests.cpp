#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>

#include "ProbeTestClient.hpp"
#include "ServerFixture.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

// A system log that takes its time over the line that tells a test ended,
// as a busy journal may: whatever the session does after that line comes late.
class SlowSystemLog : public SystemLog {
public:
    SlowSystemLog() : SystemLog("kestrava-tests", "servidor") {}
    void write(Type, std::string_view line) override {
        if (line.find("cancelado") != std::string_view::npos || line.find("concluído") != std::string_view::npos ||
            line.find("interrompido") != std::string_view::npos)
            std::this_thread::sleep_for(20ms);
    }
};

class TestSlotTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        logger =
            std::make_shared<ProbeLogger>(folder / "probe.log", 10'000'000, 2, true, std::make_shared<SlowSystemLog>());
    }
    static nlohmann::json tcp(const std::string& direction) {
        return {{"type", "tcp"}, {"direction", direction}, {"streams", 1}, {"duration", 30}};
    }
};

// Two clients take turns: the moment one reads its result, the other asks
// for a test. The slot is already free by then, every time, whether the test
// was stopped before its data connection came or during the transfer.
TEST_F(TestSlotTest, ATestAskedForRightAfterAResultIsNeverRefusedAsBusy) {
    startServer();
    std::array<std::unique_ptr<ControlClient>, 2> clients;
    std::array<SessionToken, 2> tokens;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        clients[i] = std::make_unique<ControlClient>(port);
        const auto token = clients[i]->hello();
        ASSERT_TRUE(token);
        tokens[i] = *token;
    }
    constexpr int rounds = 40;
    auto* holder = clients[0].get();
    holder->send(tcp("upload"));
    ASSERT_EQ(holder->read().value_or(nlohmann::json())["type"], "ready");
    for (int round = 0; round < rounds; ++round) {
        const std::size_t now = static_cast<std::size_t>(round % 2);
        holder = clients[now].get();
        auto* next = clients[1 - now].get();
        // Every other round the transfer runs before the stop.
        std::unique_ptr<DataClient> data;
        if (round % 4 >= 2) {
            data = std::make_unique<DataClient>(port, tokens[now], DataDirection::upload, 0);
            ASSERT_EQ(holder->read().value_or(nlohmann::json())["type"], "started") << "round " << round;
        }
        holder->send({{"type", "stop"}});
        data.reset();
        const auto result = holder->readType("result");
        ASSERT_TRUE(result) << "round " << round;
        next->send(tcp("upload"));
        const auto answer = next->read();
        ASSERT_TRUE(answer) << "round " << round;
        ASSERT_EQ((*answer)["type"], "ready") << "round " << round << ": " << answer->dump();
    }
    clients[rounds % 2]->send({{"type", "stop"}});
    EXPECT_TRUE(clients[rounds % 2]->readType("result"));
}

}  // namespace
