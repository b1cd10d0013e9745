#include <gtest/gtest.h>

#include <cstddef>
#include <linux/tcp.h>

#include "SpeedTest/Probe/Planes/TCPConnectionInfo.hpp"

using namespace kestrava;

namespace {

tcp_info filled() {
    tcp_info info{};
    info.tcpi_segs_out = 1000;
    info.tcpi_total_retrans = 7;
    info.tcpi_rtt = 1250;  // µs
    info.tcpi_min_rtt = 80;
    info.tcpi_snd_mss = 1448;
    info.tcpi_bytes_sent = 1'400'000;
    info.tcpi_bytes_retrans = 10'136;
    info.tcpi_bytes_received = 99;
    return info;
}

std::optional<TCPConnectionSample> parse(const tcp_info& info, std::size_t length) {
    return TCPConnectionInfo::parse(std::span(reinterpret_cast<const std::uint8_t*>(&info), length));
}

}  // namespace

TEST(TCPConnectionInfo, TakesWhatTheKernelFilledAndNothingElse) {
    const tcp_info info = filled();
    const auto full = parse(info, sizeof info);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->txPackets, 1000u);
    EXPECT_EQ(full->txRetransmitPackets, 7u);
    EXPECT_DOUBLE_EQ(full->smoothedRTTMs, 1.25);
    EXPECT_EQ(full->minimumRTTMs, 0.08);
    EXPECT_EQ(full->maxSegment, 1448u);
    EXPECT_EQ(full->txBytes, 1'400'000u);
    EXPECT_EQ(full->txRetransmitBytes, 10'136u);
    EXPECT_EQ(full->rxBytes, 99u);
    EXPECT_FALSE(full->rxOutOfOrderBytes);

    // An older kernel's shorter record: the later figures are absent, not zero.
    const auto older = parse(info, offsetof(tcp_info, tcpi_bytes_sent));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->txPackets, 1000u);
    EXPECT_FALSE(older->txBytes);
    EXPECT_FALSE(older->txRetransmitBytes);
    EXPECT_EQ(older->rxBytes, 99u);
}

TEST(TCPConnectionInfo, SkipsRecordsThatCannotCount) {
    tcp_info info = filled();
    EXPECT_FALSE(parse(info, offsetof(tcp_info, tcpi_segs_out))) << "too short to hold the segments sent";
    EXPECT_FALSE(parse(info, 0));
    info.tcpi_min_rtt = ~0u;  // no round trip measured yet
    EXPECT_FALSE(parse(info, sizeof info)->minimumRTTMs);
    info.tcpi_segs_out = 0;
    EXPECT_FALSE(parse(info, sizeof info)) << "nothing sent yet";
    EXPECT_FALSE(TCPConnectionInfo::read(-1));
}
