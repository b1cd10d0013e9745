// The link against a scripted target, for frames a real probe never sends.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "SpeedTest/Probe/Control/FakeProbe.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

// What a link emitted, and how often it said it ended.
struct Collected {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    int ended = 0;

    bool waitFor(std::size_t count, std::chrono::milliseconds within) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, within, [&] { return messages.size() >= count; });
    }
};

std::shared_ptr<PeerOriginLink> openTowards(std::uint16_t port, Collected& collected) {
    return NativePeerOrigin().open(
        IPv4Address(127, 0, 0, 1), port,
        [&collected](std::vector<std::uint8_t> bytes) {
            std::lock_guard lock(collected.mutex);
            collected.messages.emplace_back(bytes.begin(), bytes.end());
            collected.changed.notify_all();
        },
        [&collected] {
            std::lock_guard lock(collected.mutex);
            ++collected.ended;
        });
}

// A JSON frame of exactly size bytes.
std::string padded(std::size_t size) {
    const std::string head = R"({"type":"info","pad":")";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

}  // namespace

TEST(OriginRelay, AFrameTooLongToRelayBecomesAnErrorAndTheLinkGoesOn) {
    FakeProbe target([](ScriptedConnection& c) {
        c.sendText(padded(65'503));  // wrapped: exactly 65,536 bytes
        c.sendText(padded(65'504));  // wrapped: one byte too many
        c.sendText(R"({"type":"started"})");
        (void)c.closedByClient(5s);
    });
    Collected collected;
    auto link = openTowards(target.port(), collected);
    ASSERT_TRUE(collected.waitFor(3, 5s));
    {
        std::lock_guard lock(collected.mutex);
        EXPECT_EQ(collected.messages[0].size(), 65'536u);
        EXPECT_EQ(collected.messages[0].rfind(R"({"type":"peerMessage","message":{"type":"info")", 0), 0u);
        EXPECT_EQ(collected.messages[1],
                  R"({"code":"peer","message":"O Probe de destino mandou uma mensagem de 65504 bytes, que passa do )"
                  R"(limite de 65536 bytes do controle ao ser repassada; ela foi descartada.","type":"error"})");
        EXPECT_EQ(collected.messages[2], R"({"type":"peerMessage","message":{"type":"started"}})");
        EXPECT_EQ(collected.ended, 0);
    }
    link->close();
}

TEST(OriginRelay, ABrokenTargetFrameEndsTheLinkOnce) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {"length 0", {0, 0, 0, 0}},
        {"length 65537", {0, 1, 0, 1}},
        {"end of stream inside a frame", {0, 0, 0, 10, '{'}},
    };
    for (const auto& c : cases) {
        FakeProbe target([&c](ScriptedConnection& connection) {
            connection.writeBytes(c.bytes);
            connection.close();
        });
        Collected collected;
        auto link = openTowards(target.port(), collected);
        ASSERT_TRUE(collected.waitFor(1, 5s)) << c.what;
        std::this_thread::sleep_for(300ms);
        {
            std::lock_guard lock(collected.mutex);
            ASSERT_EQ(collected.messages.size(), 1u) << c.what;
            EXPECT_EQ(collected.messages[0], R"({"type":"peerClosed"})") << c.what;
            EXPECT_EQ(collected.ended, 1) << c.what;
        }
        link->close();
    }
}

TEST(OriginRelay, AWelcomeWithoutAValidSessionLeavesRequestsRefused) {
    FakeProbe target([](ScriptedConnection& c) {
        c.send({{"type", "welcome"}, {"session", "not-hex"}});
        (void)c.closedByClient(5s);
    });
    Collected collected;
    auto link = openTowards(target.port(), collected);
    ASSERT_TRUE(collected.waitFor(1, 5s));
    const std::string request = R"({"type":"peerTcp","direction":"download"})";
    EXPECT_TRUE(link->handle(std::vector<std::uint8_t>(request.begin(), request.end())));
    ASSERT_TRUE(collected.waitFor(2, 5s));
    {
        std::lock_guard lock(collected.mutex);
        EXPECT_EQ(collected.messages[1],
                  R"({"code":"peer","message":"Sem a apresentação do destino (welcome) ainda.","type":"error"})");
    }
    link->close();
}
