#pragma once
// What the UDP tests share: a client UDP socket, the datagrams of the probe's
// UDP protocol and a paced client sender.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/ServerServices.hpp"
#include "ProbeServer/Server/UDP/UDPDownloadSender.hpp"
#include "ProbeServer/Server/UDP/UDPServices.hpp"
#include "Support/PacedStream.hpp"

namespace kestrava::testing {

using Datagram = std::vector<std::uint8_t>;

struct Received {
    Datagram bytes;
    sockaddr_in from{};
    std::chrono::steady_clock::time_point at;
    IPv4Address source() const { return IPv4Address(from.sin_addr); }
};

// A client's UDP socket bound to an address of this host (port chosen by the system).
class UDPClient {
public:
    explicit UDPClient(IPv4Address bindTo = IPv4Address(127, 0, 0, 1), int receiveBuffer = 4 * 1024 * 1024) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const sockaddr_in local = bindTo.socketAddress(0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind " + bindTo.description());
    }
    ~UDPClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    UDPClient(const UDPClient&) = delete;
    UDPClient& operator=(const UDPClient&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    void enableBroadcast(const std::string& device) {
        const int on = 1;
        (void)::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size())) != 0)
            throw std::runtime_error("SO_BINDTODEVICE " + device);
    }

    bool sendTo(const Datagram& bytes, IPv4Address address, std::uint16_t port) const {
        const sockaddr_in to = address.socketAddress(port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }

    std::optional<Received> receive(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        Received out;
        out.bytes.resize(65'536);
        socklen_t length = sizeof out.from;
        const ssize_t n =
            ::recvfrom(fd_, out.bytes.data(), out.bytes.size(), 0, reinterpret_cast<sockaddr*>(&out.from), &length);
        if (n < 0) return std::nullopt;
        out.bytes.resize(static_cast<std::size_t>(n));
        out.at = std::chrono::steady_clock::now();
        return out;
    }

    // Everything that arrives until the socket is quiet for `quiet`.
    std::vector<Received> drain(std::chrono::milliseconds quiet) const {
        std::vector<Received> all;
        while (auto one = receive(quiet)) all.push_back(std::move(*one));
        return all;
    }

private:
    int fd_ = -1;
};

inline Datagram bytesOf(const std::string& text) { return Datagram(text.begin(), text.end()); }

inline Datagram registration(const SessionToken& token) {
    Datagram out = bytesOf("KVQR");
    const auto wire = token.bytes();
    out.insert(out.end(), wire.begin(), wire.end());
    return out;
}

struct SentUpload {
    std::int64_t sent = 0;
    std::int64_t failures = 0;
    double seconds = 0;  // from before the sender began to after it ended
};

// Sends an upload's test packets from the client's socket at the test's rate,
// with the probe's own sender (it writes the same KVQU packets).
inline SentUpload sendUpload(const UDPClient& client, IPv4Address server, std::uint16_t port, const SessionToken& token,
                             const UDPParams& params) {
    UDPEndpoint endpoint(client.fd());
    UDPDownloadSender::Job job;
    job.endpoint = &endpoint;
    job.to = server.socketAddress(port);
    job.token = token;
    job.params = params;
    job.stop = std::make_shared<StopFlag>();
    const auto began = std::chrono::steady_clock::now();
    const UDPDownloadSender::Outcome outcome = UDPDownloadSender::send(job);
    return {outcome.sent, outcome.failures,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count()};
}

// Everything a stream brings to the client's socket, received on a thread of
// its own from its start until over() was called and the socket has been
// quiet for 300 ms since: the sender's count arrives after its last packet.
class StreamReceiver {
public:
    explicit StreamReceiver(const UDPClient& client)
        : thread_([this, &client] {
              auto quietSince = std::chrono::steady_clock::now();
              for (;;) {
                  if (auto one = client.receive(std::chrono::milliseconds(50))) {
                      packets_.push_back(std::move(*one));
                      quietSince = std::chrono::steady_clock::now();
                  } else if (over_ && std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(300)) {
                      return;
                  }
              }
          }) {}
    ~StreamReceiver() { (void)over(); }
    StreamReceiver(const StreamReceiver&) = delete;
    StreamReceiver& operator=(const StreamReceiver&) = delete;

    std::vector<Received> over() {
        over_ = true;
        if (thread_.joinable()) thread_.join();
        return std::move(packets_);
    }

private:
    std::atomic<bool> over_{false};
    std::vector<Received> packets_;
    std::thread thread_;
};

// The test packets of a download: every sequence number from 0 to sent - 1
// once (in whatever order they came), each of the packet size and of the
// session. Returns their send stamps by sequence number.
inline std::vector<std::uint64_t> wholeSequence(const std::vector<Received>& packets, const SessionToken& token,
                                                std::size_t packetSize, std::int64_t sent) {
    std::vector<std::uint64_t> stamps(static_cast<std::size_t>(std::max<std::int64_t>(sent, 0)), 0);
    std::vector<int> seen(stamps.size(), 0);
    std::size_t foreign = 0, beyond = 0, twice = 0, misshapen = 0;
    for (const Received& datagram : packets) {
        const auto packet = UDPTestPacket::parse(datagram.bytes);
        if (!packet || packet->session != token) {
            ++foreign;
            continue;
        }
        if (datagram.bytes.size() != packetSize) ++misshapen;
        if (packet->seq >= stamps.size()) {
            ++beyond;
            continue;
        }
        if (seen[packet->seq]++ > 0) ++twice;
        stamps[packet->seq] = packet->sentNs;
    }
    EXPECT_EQ(packets.size(), stamps.size()) << "datagrams for " << sent << " sent";
    EXPECT_EQ(foreign, 0u) << "datagrams that are no test packet of the session";
    EXPECT_EQ(misshapen, 0u) << "packets not of " << packetSize << " bytes";
    EXPECT_EQ(beyond, 0u) << "sequence numbers at or past the count sent";
    EXPECT_EQ(twice, 0u) << "sequence numbers that came twice";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << "sequence numbers that never came";
    return stamps;
}

// The server's configuration with the UDP services alone, so that these
// tests see only what the UDP side does.
inline ProbeServer::Configuration udpOnly(ProbeServer::Configuration configuration) {
    configuration.services = ServerServices{};
    UDPServices::install(configuration.services);
    return configuration;
}

}  // namespace kestrava::testing
