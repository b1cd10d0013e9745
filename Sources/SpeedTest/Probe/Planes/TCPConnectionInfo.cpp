#include "SpeedTest/Probe/Planes/TCPConnectionInfo.hpp"

#include <cstddef>
#include <cstring>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kestrava {

namespace {

template <typename T>
bool covers(std::size_t length, std::size_t offset) {
    return offset + sizeof(T) <= length;
}

}  // namespace

std::optional<TCPConnectionSample> TCPConnectionInfo::parse(std::span<const std::uint8_t> record) noexcept {
    tcp_info info{};
    const std::size_t length = record.size() < sizeof info ? record.size() : sizeof info;
    std::memcpy(&info, record.data(), length);

#define KESTRAVA_HAS(field) covers<decltype(info.field)>(length, offsetof(tcp_info, field))
    if (!KESTRAVA_HAS(tcpi_segs_out) || info.tcpi_segs_out == 0) return std::nullopt;
    TCPConnectionSample s;
    s.txPackets = info.tcpi_segs_out;
    s.txRetransmitPackets = info.tcpi_total_retrans;
    s.smoothedRTTMs = info.tcpi_rtt / 1000.0;
    s.maxSegment = info.tcpi_snd_mss;
    if (KESTRAVA_HAS(tcpi_bytes_sent)) s.txBytes = info.tcpi_bytes_sent;
    if (KESTRAVA_HAS(tcpi_bytes_retrans)) s.txRetransmitBytes = info.tcpi_bytes_retrans;
    if (KESTRAVA_HAS(tcpi_bytes_received)) s.rxBytes = info.tcpi_bytes_received;
    // ~0 means the kernel has no round trip yet.
    if (KESTRAVA_HAS(tcpi_min_rtt) && info.tcpi_min_rtt != ~0u) s.minimumRTTMs = info.tcpi_min_rtt / 1000.0;
#undef KESTRAVA_HAS
    return s;
}

std::optional<TCPConnectionSample> TCPConnectionInfo::read(int fd) noexcept {
    std::uint8_t record[sizeof(tcp_info)] = {};
    socklen_t length = sizeof record;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, record, &length) != 0) return std::nullopt;
    return parse(std::span<const std::uint8_t>(record, length));
}

}  // namespace kestrava
