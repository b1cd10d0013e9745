#include "Platform/SocketCalls.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <limits>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "Platform/UniqueFd.hpp"

using namespace kestrava;

namespace {

timeval timeoutOf(int fd, int option) {
    timeval tv{};
    socklen_t length = sizeof tv;
    ::getsockopt(fd, SOL_SOCKET, option, &tv, &length);
    return tv;
}

}  // namespace

TEST(SocketCalls, TimeoutsFromAnySecondsAreSetWithoutSurprise) {
    const UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    struct Case {
        double seconds;
        long wholeSeconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Not-a-number and negative values mean none at all; a huge one is still a time-out, not garbage.
    for (const auto& c : {Case{10, 10}, Case{nan, 0}, Case{-1, 0}, Case{1e300, 1'000'000'000}}) {
        setSocketTimeout(fd.get(), SO_RCVTIMEO, c.seconds);
        EXPECT_EQ(timeoutOf(fd.get(), SO_RCVTIMEO).tv_sec, c.wholeSeconds) << c.seconds;
    }
}

TEST(SocketCalls, SendingEverythingReportsWhyItStopped) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    UniqueFd writer(fds[0]), reader(fds[1]);
    const std::vector<char> message(64 * 1024, 'k');
    EXPECT_EQ(sendEverything(writer.get(), message.data(), 1000), 0);

    // A reader that never reads: the send time-out ends the write with EAGAIN.
    setSocketTimeout(writer.get(), SO_SNDTIMEO, 0.05);
    int error = 0;
    for (int i = 0; i < 1000 && error == 0; ++i) error = sendEverything(writer.get(), message.data(), message.size());
    EXPECT_EQ(error, EAGAIN);

    // A reader that has gone: the error says so, and no SIGPIPE ends the test.
    reader.reset();
    EXPECT_EQ(sendEverything(writer.get(), message.data(), message.size()), EPIPE);
}
