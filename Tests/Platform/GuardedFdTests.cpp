#include "Platform/GuardedFd.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Support/Watchdog.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pair {
    int ends[2] = {-1, -1};
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
};

TEST(GuardedFd, CloseWaitsForTheCallInsideAndRefusesLaterOnes) {
    Pair pair;
    UniqueFd peer(pair.ends[1]);
    GuardedFd fd{UniqueFd(pair.ends[0])};
    const int number = fd.raw();

    std::atomic<bool> inside{false}, release{false}, closed{false};
    std::thread caller([&] {
        (void)fd.use(
            [&](int) {
                inside = true;
                while (!release) std::this_thread::sleep_for(1ms);
                return 0;
            },
            -1);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    std::thread closer([&] {
        fd.close();
        closed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closed) << "closed under a call";
    EXPECT_TRUE(isOpen(number));
    EXPECT_TRUE(fd.isClosed()) << "new calls are refused from the start of the close";
    release = true;
    caller.join();
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(isOpen(number));

    errno = 0;
    bool ran = false;
    EXPECT_EQ(fd.use([&](int) { return ran = true, 7; }, -1), -1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(errno, EBADF);
    fd.close();  // again: nothing left to do
}

TEST(GuardedFd, TheCloseWakesABlockedReceive) {
    Pair pair;
    UniqueFd peer(pair.ends[1]);
    GuardedFd fd{UniqueFd(pair.ends[0])};
    std::atomic<bool> started{false};
    ssize_t got = 1;
    std::thread receiver([&] {
        char c;
        got = fd.use(
            [&](int s) {
                started = true;
                return ::recv(s, &c, 1, 0);
            },
            ssize_t{-1});
    });
    while (!started) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    // Without the shutdown's wake-up the close would wait for ever.
    testing::endsWithin(30s, "the close of a socket with a receive blocked in it", [&] {
        fd.close();
        receiver.join();
    });
    EXPECT_EQ(got, 0);
}

TEST(GuardedFd, ErrnoOfTheCallSurvivesTheWayOut) {
    Pair pair;
    GuardedFd fd{UniqueFd(pair.ends[0])};
    ::close(pair.ends[1]);
    char c = 0;
    errno = 0;
    EXPECT_EQ(fd.use([&](int s) { return ::send(s, &c, 1, MSG_NOSIGNAL); }, ssize_t{-1}), -1);
    EXPECT_EQ(errno, EPIPE);
}

}  // namespace
}  // namespace kestrava
