// A steady load on the real probe server: a few hundred connections at one
// request a second each, as the Kestrava app sends when it holds many
// connections open. The load card's traffic line keeps one unit throughout.
#include "ViewTestSupport.hpp"

#include "DesignSystem/TextLabel.hpp"
#include "ProbeMenuBar/Model/ModelFixture.hpp"
#include "ProbeMenuBar/Views/LoadTestCard.hpp"
#include "ProbeMenuBar/Views/ProbeMenuContent.hpp"
#include "ProbeMenuBar/Views/ProbeModelBinding.hpp"
#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// The connections of one load run, each answering one request a second.
class SteadyLoad {
public:
    static constexpr std::uint32_t responseLength = 160;

    SteadyLoad(std::uint16_t port, const SessionToken& token, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto connection = std::make_unique<testing::RawConnection>(port);
            Bytes opening(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
            opening.push_back('L');
            BigEndian::append(opening, token.high);
            BigEndian::append(opening, token.low);
            BigEndian::append(opening, i);
            if (!connection->connected() || !connection->write(opening)) continue;
            auto reply = connection->readExactly(1, 5s);
            if (reply && (*reply)[0] == 'K') connections_.push_back(std::move(connection));
        }
    }
    ~SteadyLoad() { stop(); }
    std::size_t size() const { return connections_.size(); }

    // One request on every connection each second, each answered before the next.
    void run() {
        worker_ = std::thread([this] {
            for (std::uint32_t seq = 0; !stopping_; ++seq) {
                const auto next = std::chrono::steady_clock::now() + 1s;
                for (auto& connection : connections_) {
                    Bytes request{'Q'};
                    BigEndian::append(request, seq);
                    BigEndian::append(request, std::uint64_t{0});
                    BigEndian::append(request, responseLength);
                    BigEndian::append(request, std::uint16_t{0});
                    if (!connection->write(request)) failures_++;
                }
                for (auto& connection : connections_)
                    if (!connection->readExactly(17 + responseLength, 5s)) failures_++;
                while (!stopping_ && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(20ms);
            }
        });
    }
    void stop() {
        stopping_ = true;
        if (worker_.joinable()) worker_.join();
    }
    int failures() const { return failures_; }

private:
    std::vector<std::unique_ptr<testing::RawConnection>> connections_;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> failures_{0};
};

class LoadTrafficWithModel : public testing::ModelFixture {};

TEST_F(LoadTrafficWithModel, ASteadyLoadKeepsOneUnitInTheTrafficLine) {
    makeModel();
    model->refreshesOnOpen = false;
    std::unique_ptr<ProbeMenuContent> panel(ProbeModelBinding::panel(*model, [] {}));
    model->start();
    ASSERT_TRUE(pump([&] { return model->serverState().isListening(); }));
    const std::uint16_t port = model->port();

    testing::ControlClient client(port);
    auto token = client.hello("Kestrava e2e");
    ASSERT_TRUE(token);
    client.send({{"type", "load"}, {"maxSeconds", 30}});
    auto ready = client.read();
    ASSERT_TRUE(ready);
    ASSERT_EQ((*ready)["type"], "ready") << ready->dump();
    SteadyLoad load(port, *token, 300);
    ASSERT_GE(load.size(), 250u);
    load.run();
    ASSERT_TRUE(pump([&] { return panel->loadCard() != nullptr; }));

    // The window fills for its first seconds; from then on one unit each way.
    auto keepAlive = [&] { client.send({{"type", "keepalive"}}); };
    pump([&] { return false; }, 3s);
    keepAlive();
    std::set<QString> down, up;
    QStringList seen;
    const auto end = std::chrono::steady_clock::now() + 10s;
    auto lastKeepAlive = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        pump([&] { return false; }, 250ms);
        if (std::chrono::steady_clock::now() - lastKeepAlive > 2s) {
            keepAlive();
            lastKeepAlive = std::chrono::steady_clock::now();
        }
        ASSERT_NE(panel->loadCard(), nullptr) << "the load ended early";
        const QString text = panel->loadCard()->trafficLabel()->text();
        if (seen.isEmpty() || seen.back() != text) seen << text;
        // "↓ 396 Kbps · ↑ 40 Kbps": the word after each figure.
        const QStringList halves = text.split(QStringLiteral(" · "));
        ASSERT_EQ(halves.size(), 2) << text.toStdString();
        down.insert(halves[0].section(QChar(0x00A0), 1));
        up.insert(halves[1].section(QChar(0x00A0), 1));
    }
    EXPECT_EQ(down.size(), 1u) << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(up.size(), 1u) << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(load.failures(), 0);
    test::render(*panel, "panel-model-steady-load", Appearance::light);
    test::render(*panel, "panel-model-steady-load", Appearance::dark);
    load.stop();
    client.send({{"type", "stop"}});
    EXPECT_TRUE(client.readType("loadResult", 10s));
}

}  // namespace
}  // namespace kestrava
