#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "LoadTestSupport.hpp"
#include "Platform/Net/NetnsSandbox.hpp"

namespace kestrava::loadtesting {
namespace {

// A connection from a chosen source address, in the calling thread's namespace.
int connectFrom(IPv4Address source, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source.raw);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(source.raw);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class LoadAddressTest : public ProbeFixture {};

// The probe and its clients live in a namespace of the test's own, where the
// probe has an address outside the local ranges (100.64/10) besides loopback.
TEST_F(LoadAddressTest, ClientsOutsideTheLocalRangesAreRefusedByTheSessionAndByAdmission) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox sandbox;
    ASSERT_TRUE(sandbox.ok());
    ASSERT_TRUE(sandbox.ip({"addr", "add", "100.64.7.1/32", "dev", "lo"}));
    const IPv4Address outside(100, 64, 7, 1);

    sandbox.inThread([&] {
        auto c = configuration();
        c.bindAddress = IPv4Address::any;  // only inside the namespace
        startServer(c);

        // A session from the outside address: "load" is refused, nothing starts.
        {
            const int fd = connectFrom(outside, port);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(writeAll(fd, std::string("KVTP/1\r\nC").data(), 9));
            ControlConnection outsider(-1);
            outsider.adopt(fd);
            ASSERT_TRUE(outsider.hello());
            outsider.send({{"type", "load"}, {"maxSeconds", 60}});
            auto refused = outsider.read();
            ASSERT_TRUE(refused);
            EXPECT_EQ((*refused)["code"], "forbidden");
            EXPECT_EQ((*refused)["message"],
                      "O Bombardeio só é aceito de endereços de rede local (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, "
                      "169.254.0.0/16 e 127.0.0.0/8); 100.64.7.1 está fora deles.");
            EXPECT_TRUE(logContains("Bombardeio recusado para 100.64.7.1: só é aceito de endereços de rede local"));
            EXPECT_FALSE(server->status().load);
        }

        // A run from loopback; a load connection from outside with its token gets 'N' 3.
        ControlConnection control(port);
        auto token = control.hello();
        ASSERT_TRUE(token);
        control.send({{"type", "load"}, {"maxSeconds", 60}});
        auto ready = control.read();
        ASSERT_TRUE(ready);
        ASSERT_EQ((*ready)["type"], "ready");
        const int fd = connectFrom(outside, port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writeAll(fd, LoadMessage::opening(*token, 1)));
        auto reply = readExactly(fd, 2);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, (Bytes{'N', 3}));
        EXPECT_EQ(endingWithin(fd, 2s), Ending::closed);
        ::close(fd);
        control.send({{"type", "stop"}});
        auto result = control.readType("loadResult");
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["rejected"], 1);
        EXPECT_EQ((*result)["accepted"], 0);
        server->stop();
        server.reset();
    });
}

}  // namespace
}  // namespace kestrava::loadtesting
