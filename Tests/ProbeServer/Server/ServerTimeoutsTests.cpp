#include "ProbeServer/Server/ServerTimeouts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Every time-out ends up added to the current instant: whatever the setting,
// the sum must neither overflow nor come out negative.
TEST(ServerTimeouts, SettingsBecomeBoundedDurations) {
    struct Case {
        double seconds;
        Duration longBounded;  // idle, first request, data connections, stop wait
        Duration hourBounded;  // preamble, control write
        Duration keepalive;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{5, 5s, 5s, 5s},
             Case{0.4, 400ms, 400ms, 400ms},
             Case{0, 0s, 0s, 100ms},
             Case{-3, 0s, 0s, 100ms},
             Case{nan, 0s, 0s, 100ms},
             Case{1e300, 10'000'000s, 3600s, 10'000'000s},
             Case{inf, 10'000'000s, 3600s, 10'000'000s},
         }) {
        ProbeServer::Configuration configuration;
        configuration.idleTimeout = c.seconds;
        configuration.loadKeepaliveTimeout = c.seconds;
        configuration.timeouts = {c.seconds, c.seconds, c.seconds, c.seconds, c.seconds};
        const ServerTimeouts t = ServerTimeouts::of(configuration);
        for (Duration d : {t.idle, t.firstRequest, t.dataConnections, t.stopWait})
            EXPECT_EQ(d, c.longBounded) << c.seconds;
        EXPECT_EQ(t.preamble, c.hourBounded) << c.seconds;
        EXPECT_EQ(t.controlWrite, c.hourBounded) << c.seconds;
        EXPECT_EQ(t.loadKeepalive, c.keepalive) << c.seconds;
    }
}

TEST(ServerTimeouts, TheDefaultsAreTheApplicationsOnes) {
    const ServerTimeouts t = ServerTimeouts::of(ProbeServer::Configuration{});
    EXPECT_EQ(t.idle, 60s);
    EXPECT_EQ(t.preamble, 5s);
    EXPECT_EQ(t.dataConnections, 5s);
    EXPECT_EQ(t.stopWait, 3s);
    EXPECT_EQ(t.firstRequest, 10s);
    EXPECT_EQ(t.controlWrite, 10s);
    EXPECT_EQ(t.loadKeepalive, 6s);
}

}  // namespace
}  // namespace kestrava
