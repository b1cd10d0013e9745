// Uses the kernel's own struct tcp_info: the C library's copy stops before the
// byte counters.
#include <cstddef>
#include <linux/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "ProbeServer/Engine/Sockets/TCPInfoSample.hpp"

namespace kestrava {

namespace {
#define KESTRAVA_HAS_FIELD(length, field) \
    (static_cast<std::size_t>(length) >= offsetof(tcp_info, field) + sizeof(tcp_info::field))
}  // namespace

std::optional<TCPInfoSample> TCPInfoSample::read(int fd) noexcept {
    if (fd < 0) return std::nullopt;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    // Kernels before 4.6 stop short of the data-segment counter.
    if (!KESTRAVA_HAS_FIELD(length, tcpi_total_retrans)) return std::nullopt;

    TCPInfoSample sample;
    sample.smoothedRTTMs = static_cast<double>(info.tcpi_rtt) / 1000.0;
    sample.txRetransmitPackets = info.tcpi_total_retrans;
    if (KESTRAVA_HAS_FIELD(length, tcpi_data_segs_out)) sample.txPackets = info.tcpi_data_segs_out;
    if (KESTRAVA_HAS_FIELD(length, tcpi_bytes_received)) sample.rxBytes = info.tcpi_bytes_received;
    if (KESTRAVA_HAS_FIELD(length, tcpi_bytes_sent)) sample.txBytes = info.tcpi_bytes_sent;
    if (KESTRAVA_HAS_FIELD(length, tcpi_bytes_retrans)) sample.txRetransmitBytes = info.tcpi_bytes_retrans;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) sample.sendBufferBytes = static_cast<std::uint32_t>(queued);
    return sample;
}

#undef KESTRAVA_HAS_FIELD

}  // namespace kestrava
