#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrava {
namespace {

TEST(InternetChecksumTest, KnownValues) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint16_t sum;
    };
    const Case cases[] = {
        {{}, 0xFFFF},
        {{0x01}, 0xFEFF},
        {{0x00, 0x01}, 0xFFFE},
        {{0xFF, 0xFF}, 0x0000},
        // RFC 1071's worked example: words 0001 f203 f4f5 f6f7 sum to ddf2 after folding.
        {{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, static_cast<std::uint16_t>(~0xDDF2)},
        // Carries that need more than one fold.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02}, 0xFFFD},
    };
    for (const auto& c : cases) EXPECT_EQ(SocketSupport::internetChecksum(c.bytes), c.sum) << c.bytes.size();
}

TEST(InternetChecksumTest, PacketWithItsOwnChecksumSumsToZero) {
    // An ICMP echo request: type 8, code 0, checksum 0, id, sequence, payload.
    std::vector<std::uint8_t> packet{8, 0, 0, 0, 0x12, 0x34, 0x00, 0x07, 'k', 'e', 's', 't', 'r', 'a', 'v'};
    const std::uint16_t sum = SocketSupport::internetChecksum(packet);
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum & 0xFF);
    EXPECT_EQ(SocketSupport::internetChecksum(packet), 0);
    EXPECT_EQ(SocketSupport::internetChecksum(packet.data(), packet.size()), 0);
}

TEST(InternetChecksumTest, LargeBufferDoesNotOverflow) {
    // 1 MiB of 0xFF: every word is 0xFFFF, which folds to 0xFFFF, so the checksum is 0.
    std::vector<std::uint8_t> big(1 << 20, 0xFF);
    EXPECT_EQ(SocketSupport::internetChecksum(big), 0);
}

TEST(UptimeClockTest, MillisecondsAndMonotonicReadings) {
    EXPECT_EQ(SocketSupport::milliseconds(5, 5), 0.0);
    EXPECT_EQ(SocketSupport::milliseconds(0, 2'000'000), 2.0);
    EXPECT_EQ(SocketSupport::milliseconds(1'000'000, 2'500'000), 1.5);
    const auto a = SocketSupport::now();
    const auto b = SocketSupport::now();
    EXPECT_GT(a, 0u);
    EXPECT_LE(a, b);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t mono = std::uint64_t(ts.tv_sec) * 1'000'000'000ull + std::uint64_t(ts.tv_nsec);
    EXPECT_LE(b, mono);
}

TEST(SocketSupportTest, NonBlockingAndOptions) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    SocketSupport::setNonBlocking(fd);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

    SocketSupport::setOption(fd, SOL_SOCKET, SO_RCVBUF, 200'000);
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &length), 0);
    EXPECT_GE(value, 200'000);  // the kernel doubles what it is given, within its cap
    ::close(fd);

    // Failures are silent.
    SocketSupport::setNonBlocking(-1);
    SocketSupport::setOption(-1, SOL_SOCKET, SO_RCVBUF, 1);
}

TEST(SocketSupportTest, BindOnANonSocketThrowsWithTheErrorNumber) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    try {
        SocketSupport::bind(pipeFds[0], 1);
        FAIL() << "bound a pipe";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "IP_BOUND_IF");
        EXPECT_EQ(e.code, ENOTSOCK);
        const std::string expected =
            std::string("IP_BOUND_IF: ") + std::strerror(ENOTSOCK) + " (" + std::to_string(ENOTSOCK) + ")";
        EXPECT_EQ(e.what(), expected);
        EXPECT_EQ(e.description(), expected);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(SocketSupportTest, BindToLoopbackSetsTheInterface) {
    const unsigned lo = if_nametoindex("lo");
    if (lo == 0) GTEST_SKIP() << "no loopback interface";
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    try {
        SocketSupport::bind(fd, lo);
    } catch (const SocketError& e) {
        ::close(fd);
        if (e.code == EPERM) GTEST_SKIP() << "binding to an interface needs CAP_NET_RAW here";
        FAIL() << e.what();
    }
    int bound = 0;
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &bound, &length), 0);
    EXPECT_EQ(static_cast<unsigned>(bound), lo);
    ::close(fd);
}

TEST(SocketErrorTest, TextForErrorNine) {
    const SocketError e("IP_BOUND_IF", 9);
    EXPECT_EQ(std::string(e.what()), std::string("IP_BOUND_IF: ") + std::strerror(9) + " (9)");
}

// The limit belongs to the whole process, so each case runs in a child that
// reports through its exit status.
void expectInChild(const std::function<bool()>& check, const char* what) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(check() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << what;
}

rlimit currentLimit() {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    return r;
}

TEST(RaiseFileDescriptorLimitTest, RaisesUpToTheHardLimitAndNeverLowers) {
    expectInChild(
        [] {
            rlimit r = currentLimit();
            if (r.rlim_max < 64) return true;
            r.rlim_cur = 32;
            if (::setrlimit(RLIMIT_NOFILE, &r) != 0) return false;
            SocketSupport::raiseFileDescriptorLimit(16);  // below: unchanged
            const rlimit after = currentLimit();
            return after.rlim_cur == 32 && after.rlim_max == r.rlim_max;
        },
        "a wanted value below the soft limit");
    expectInChild(
        [] {
            rlimit r = currentLimit();
            if (r.rlim_max < 64) return true;
            r.rlim_cur = 32;
            if (::setrlimit(RLIMIT_NOFILE, &r) != 0) return false;
            SocketSupport::raiseFileDescriptorLimit(48);
            const rlimit after = currentLimit();
            return after.rlim_cur == 48 && after.rlim_max == r.rlim_max;
        },
        "a wanted value between soft and hard");
    expectInChild(
        [] {
            rlimit r = currentLimit();
            // A finite hard limit the child may lower itself to.
            const rlim_t hard = r.rlim_max == RLIM_INFINITY || r.rlim_max > 4096 ? 4096 : r.rlim_max;
            r.rlim_max = hard;
            r.rlim_cur = hard / 2;
            if (::setrlimit(RLIMIT_NOFILE, &r) != 0) return false;
            SocketSupport::raiseFileDescriptorLimit(~std::uint64_t{0});
            const rlimit after = currentLimit();
            return after.rlim_cur == hard && after.rlim_max == hard;
        },
        "a wanted value above the hard limit");
}

}  // namespace
}  // namespace kestrava
