// The probe's UDP download on loopback at 100 and 1,000 Mbps against
// `iperf3 -u -R` at the same rate and packet size, measured in the same run.
// Printed per rate: the achieved receive rate and the loss of both, and the
// ratios probe / iperf3. Not run in CI (scripts/bench.sh runs it).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "ProbeServer/Engine/UDP/UDPSendPlan.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/ServerServices.hpp"
#include "ProbeServer/Server/UDP/UDPServices.hpp"
#include "ReferenceTools.hpp"

namespace kestrava {
namespace {

constexpr int packetSize = 1250;
constexpr double seconds = 4;

struct Figures {
    double mbps = 0;
    double lossPercent = 0;
    bool ok = false;
};

// ---- a minimal control client ----

class Control {
public:
    explicit Control(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = IPv4Address(127, 0, 0, 1).socketAddress(port);
        ok_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        std::string opening(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
        opening.push_back('C');
        ok_ = ok_ && write(opening);
    }
    ~Control() { ::close(fd_); }

    bool send(const nlohmann::json& message) {
        const std::string body = message.dump();
        std::string frame(4, '\0');
        const auto n = static_cast<std::uint32_t>(body.size());
        for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * (3 - i)));
        return write(frame + body);
    }
    std::optional<nlohmann::json> read(int timeoutMs) {
        auto header = readExactly(4, timeoutMs);
        if (!header) return std::nullopt;
        std::uint32_t n = 0;
        for (unsigned char c : *header) n = (n << 8) | c;
        auto body = readExactly(n, timeoutMs);
        if (!body) return std::nullopt;
        return nlohmann::json::parse(*body, nullptr, false);
    }
    std::optional<nlohmann::json> readType(const std::string& type, int timeoutMs) {
        for (int i = 0; i < 100; ++i) {
            auto message = read(timeoutMs);
            if (!message) return std::nullopt;
            if ((*message)["type"] == type) return message;
        }
        return std::nullopt;
    }
    bool ok() const { return ok_; }

private:
    bool write(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    std::optional<std::string> readExactly(std::size_t size, int timeoutMs) {
        std::string out(size, '\0');
        std::size_t have = 0;
        while (have < size) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
            const ssize_t n = ::recv(fd_, out.data() + have, size - have, 0);
            if (n <= 0) return std::nullopt;
            have += static_cast<std::size_t>(n);
        }
        return out;
    }
    int fd_ = -1;
    bool ok_ = false;
};

int receiveSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int buffer = 32 * 1024 * 1024;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in local = IPv4Address(127, 0, 0, 1).socketAddress(0);
    (void)::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    timeval timeout{0, 100'000};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// One download from the probe, received and counted here.
Figures probeDownload(double rateMbps) {
    ProbeServer::Configuration configuration;
    configuration.port = 0;
    configuration.bindAddress = IPv4Address(127, 0, 0, 1);
    configuration.udpBufferBytes = 4 * 1024 * 1024;
    configuration.services = ServerServices{};
    UDPServices::install(configuration.services);
    ProbeServer server(configuration);
    server.start();
    Figures figures;
    {
        Control control(server.port());
        control.send({{"type", "hello"}, {"protocol", 1}, {"client", "benchmark"}});
        const auto welcome = control.readType("welcome", 5000);
        if (!welcome) {
            server.stop();
            return figures;
        }
        const std::string text = (*welcome)["session"];
        const SessionToken token{std::stoull(text.substr(0, 16), nullptr, 16),
                                 std::stoull(text.substr(16), nullptr, 16)};

        const int fd = receiveSocket();
        std::string registration = "KVQR";
        for (auto b : token.bytes()) registration.push_back(static_cast<char>(b));
        const sockaddr_in probe = IPv4Address(127, 0, 0, 1).socketAddress(server.port());
        (void)::sendto(fd, registration.data(), registration.size(), 0, reinterpret_cast<const sockaddr*>(&probe),
                       sizeof probe);
        char confirmation[64];
        (void)::recv(fd, confirmation, sizeof confirmation, 0);

        std::atomic<bool> done{false};
        std::vector<bool> seen;
        std::int64_t unique = 0;
        std::uint64_t first = 0, last = 0;
        std::thread receiver([&] {
            std::vector<std::uint8_t> buffer(2048);
            std::uint64_t quietSince = 0;
            for (;;) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                const std::uint64_t now = SocketSupport::now();
                if (n < 0) {
                    if (done.load()) {
                        if (quietSince == 0) quietSince = now;
                        if (now - quietSince > 200'000'000) return;
                    }
                    continue;
                }
                quietSince = 0;
                const auto packet = UDPTestPacket::parse(ByteView(buffer.data(), static_cast<std::size_t>(n)));
                if (!packet) continue;
                if (packet->seq >= seen.size()) seen.resize(static_cast<std::size_t>(packet->seq) + 1024, false);
                if (!seen[packet->seq]) {
                    seen[packet->seq] = true;
                    ++unique;
                }
                if (first == 0) first = now;
                last = now;
            }
        });
        control.send({{"type", "udp"},
                      {"direction", "download"},
                      {"rateMbps", rateMbps},
                      {"packetSize", packetSize},
                      {"duration", seconds}});
        const auto finished = control.readType("udpDone", static_cast<int>(seconds * 1000) + 15'000);
        done = true;
        receiver.join();
        ::close(fd);
        if (finished && unique > 1) {
            const std::int64_t sent = (*finished)["sent"];
            const double interval = packetSize * 8.0 / (rateMbps * 1e6);
            const double span = static_cast<double>(last - first) / 1e9 + interval;
            figures.mbps = static_cast<double>(unique) * packetSize * 8.0 / span / 1e6;
            // Loss against the planned count, so that a sender falling behind shows too.
            const double planned = static_cast<double>(UDPSendPlan{rateMbps, packetSize, seconds}.packetCount());
            figures.lossPercent = (planned - static_cast<double>(unique)) / planned * 100.0;
            figures.ok = sent > 0;
        }
    }
    server.stop();
    return figures;
}

// ---- iperf3 ----

// iperf3's own figures for the same stream: its server sends (-R), as the probe does.
Figures iperfDownload(double rateMbps) {
    Figures figures;
    nlohmann::json json;
    try {
        json = bench::iperf3Report(
            "iperf3",
            {"-u", "-R", "-b", std::to_string(static_cast<int>(rateMbps)) + "M", "-l", std::to_string(packetSize)}, 1,
            static_cast<int>(seconds));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return figures;
    }
    if (!json.contains("end") || !json["end"].contains("sum")) return figures;
    const auto& sum = json["end"]["sum"];
    figures.mbps = sum.value("bits_per_second", 0.0) / 1e6;
    figures.lossPercent = sum.value("lost_percent", 0.0);
    figures.ok = figures.mbps > 0;
    return figures;
}

void BM_UDPDownload(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const Figures probe = probeDownload(rate);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        const Figures iperf = iperfDownload(rate);
        if (!probe.ok || !iperf.ok) {
            state.SkipWithError(!probe.ok ? "the probe's download failed" : "iperf3 failed (is it installed?)");
            return;
        }
        state.counters["probe_Mbps"] = probe.mbps;
        state.counters["iperf3_Mbps"] = iperf.mbps;
        state.counters["rate_ratio"] = probe.mbps / iperf.mbps;
        state.counters["probe_loss_pct"] = probe.lossPercent;
        state.counters["iperf3_loss_pct"] = iperf.lossPercent;
        // Loss in delivered share: (100 - probe loss) / (100 - iperf3 loss).
        state.counters["delivered_ratio"] = (100.0 - probe.lossPercent) / (100.0 - iperf.lossPercent);
        std::printf(
            "UDP download %4.0f Mbps, %d-byte packets, %.0f s: probe %.1f Mbps (loss %.3f %%), iperf3 %.1f Mbps "
            "(loss %.3f %%), rate ratio %.3f, delivered ratio %.4f\n",
            rate, packetSize, seconds, probe.mbps, probe.lossPercent, iperf.mbps, iperf.lossPercent,
            probe.mbps / iperf.mbps, (100.0 - probe.lossPercent) / (100.0 - iperf.lossPercent));
    }
}

BENCHMARK(BM_UDPDownload)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
