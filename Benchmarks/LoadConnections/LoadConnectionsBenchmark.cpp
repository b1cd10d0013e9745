// Load connections on loopback: how many the probe holds and how many
// request/response exchanges per second it serves with the automatic reactor
// count, at 5,000 and 18,000 connections, with the probe process's CPU use;
// then nginx serving a minimal response to wrk with the same number of
// workers and threads, and the ratio of the two request rates.
//
// The probe and the generator run in two processes (each needs one descriptor
// per connection); the generator spreads its connections over several
// 127.0.0.x source addresses so that ephemeral ports do not run short.
// Not run in CI: ./LoadConnections [seconds per measurement, default 5]
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "NginxServer.hpp"
#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ReferenceServer.hpp"

using namespace kestrava;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t responseLength = 16;
constexpr int sourceAddresses = 8;

int reactorCount() {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return processors >= 16 ? 4 : processors >= 8 ? static_cast<int>(processors / 4) : 2;
}

// utime + stime of a process, in clock ticks.
std::uint64_t processTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    std::uint64_t utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return utime + stime;
}

// A process and all its children (nginx's master and workers).
std::uint64_t treeTicks(pid_t root) {
    std::uint64_t total = processTicks(root);
    if (DIR* dir = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(dir)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) continue;
            std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == root) total += processTicks(pid);
        }
        ::closedir(dir);
    }
    return total;
}

double cpuPercent(std::uint64_t ticks, double seconds) {
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds * 100.0;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readExactly(int fd, std::uint8_t* out, std::size_t size, int timeoutMs = 10'000) {
    std::size_t have = 0;
    while (have < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        const ssize_t n = ::recv(fd, out + have, size - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
    }
    return true;
}

int connectFrom(int sourceIndex, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl((127u << 24) | static_cast<std::uint32_t>(10 + sourceIndex));
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Control {
    int fd = -1;
    bool send(const nlohmann::json& message) {
        const std::string body = message.dump();
        Bytes frame;
        BigEndian::append(frame, static_cast<std::uint32_t>(body.size()));
        frame.insert(frame.end(), body.begin(), body.end());
        return writeAll(fd, frame.data(), frame.size());
    }
    std::optional<nlohmann::json> read(int timeoutMs = 10'000) {
        std::uint8_t header[4];
        if (!readExactly(fd, header, 4, timeoutMs)) return std::nullopt;
        Bytes body(BigEndian::load<std::uint32_t>(header));
        if (!readExactly(fd, body.data(), body.size(), timeoutMs)) return std::nullopt;
        return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    }
    std::optional<nlohmann::json> readType(const std::string& type, int timeoutMs = 10'000) {
        for (int i = 0; i < 1000; ++i) {
            auto message = read(timeoutMs);
            if (!message) return std::nullopt;
            if ((*message)["type"] == type) return message;
        }
        return std::nullopt;
    }
    // The newest message of a type. Periodic reports queue up while nobody
    // reads the control connection, so the first one queued is stale: the
    // queue is read to its end, then one sent after that is awaited.
    std::optional<nlohmann::json> newestType(const std::string& type) {
        std::optional<nlohmann::json> newest;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            auto message = read();
            if (!message) break;
            if ((*message)["type"] == type) newest = std::move(message);
        }
        if (auto fresh = readType(type)) newest = std::move(fresh);
        return newest;
    }
};

// Closed loop on its share of the connections: one 'Q' outstanding on each,
// the next sent as soon as its 'R' is complete.
void driveConnections(const std::vector<int>& fds, const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done) {
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<std::uint32_t> have(fds.size(), 0);
    std::vector<std::uint32_t> seq(fds.size(), 0);
    auto request = [&](std::size_t i) {
        std::uint8_t q[19];
        q[0] = 'Q';
        BigEndian::store(q + 1, seq[i]++);
        BigEndian::store(q + 5, SocketSupport::now());
        BigEndian::store(q + 13, responseLength);
        BigEndian::store(q + 17, std::uint16_t{0});
        (void)::send(fds[i], q, sizeof q, MSG_NOSIGNAL);
    };
    for (std::size_t i = 0; i < fds.size(); ++i) {
        epoll_event event{EPOLLIN, {}};
        event.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &event);
        request(i);
    }
    const std::uint32_t whole = 17 + responseLength;
    std::vector<epoll_event> events(1024);
    std::uint8_t buffer[4096];
    std::uint64_t local = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
        for (int e = 0; e < n; ++e) {
            const std::size_t i = events[static_cast<std::size_t>(e)].data.u64;
            const ssize_t got = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                ::epoll_ctl(ep, EPOLL_CTL_DEL, fds[i], nullptr);
                continue;
            }
            have[i] += static_cast<std::uint32_t>(got);
            while (have[i] >= whole) {
                have[i] -= whole;
                ++local;
                request(i);
            }
        }
        if (local > 0) {
            done.fetch_add(local, std::memory_order_relaxed);
            local = 0;
        }
    }
    ::close(ep);
}

struct ProbeFigures {
    int connections = 0;
    std::int64_t held = 0;
    double rate = 0;
    double cpu = 0;
};

// The generator's side of one probe measurement.
ProbeFigures measureProbe(std::uint16_t port, pid_t probe, int connections, int threads, double seconds) {
    ProbeFigures figures;
    figures.connections = connections;
    Control control;
    control.fd = connectFrom(0, port);
    writeAll(control.fd, "KVTP/1\r\nC", 9);
    control.send({{"type", "hello"}, {"protocol", 1}, {"client", "benchmark"}});
    auto welcome = control.read();
    if (!welcome || (*welcome)["type"] != "welcome") return figures;
    const std::string token = (*welcome)["session"];
    control.send({{"type", "load"}, {"maxSeconds", 600}});
    auto ready = control.read();
    if (!ready || !ready->contains("maxConnections")) {
        std::fprintf(stderr, "load refused: %s\n", ready ? ready->dump().c_str() : "(nothing)");
        return figures;
    }

    Bytes opening(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
    opening.push_back('L');
    BigEndian::append(opening, static_cast<std::uint64_t>(std::stoull(token.substr(0, 16), nullptr, 16)));
    BigEndian::append(opening, static_cast<std::uint64_t>(std::stoull(token.substr(16), nullptr, 16)));
    BigEndian::append(opening, std::uint32_t{0});

    std::vector<int> fds;
    fds.reserve(static_cast<std::size_t>(connections));
    for (int first = 0; first < connections; first += 500) {
        const int end = std::min(connections, first + 500);
        const std::size_t from = fds.size();
        for (int i = first; i < end; ++i) {
            const int fd = connectFrom(i % sourceAddresses, port);
            if (fd < 0) {
                std::fprintf(stderr, "connection %d: %s\n", i, std::strerror(errno));
                break;
            }
            writeAll(fd, opening.data(), opening.size());
            fds.push_back(fd);
        }
        for (std::size_t i = from; i < fds.size(); ++i) {
            std::uint8_t reply = 0;
            if (!readExactly(fds[i], &reply, 1) || reply != 'K')
                std::fprintf(stderr, "connection %zu not admitted\n", i);
        }
        control.send({{"type", "keepalive"}});
        if (static_cast<int>(fds.size()) < end) break;
    }

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0};
    std::vector<std::thread> drivers;
    for (int t = 0; t < threads; ++t) {
        std::vector<int> share;
        for (std::size_t i = static_cast<std::size_t>(t); i < fds.size(); i += static_cast<std::size_t>(threads))
            share.push_back(fds[i]);
        drivers.emplace_back([share = std::move(share), &stop, &done] { driveConnections(share, stop, done); });
    }
    // Warm-up, then the measured window; keep-alives keep the run going.
    const auto warm = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < warm) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    control.send({{"type", "keepalive"}});
    const std::uint64_t startCount = done.load();
    const std::uint64_t startTicks = processTicks(probe);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto lastKeepalive = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Clock::now() - lastKeepalive > std::chrono::seconds(1)) {
            control.send({{"type", "keepalive"}});
            lastKeepalive = Clock::now();
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    figures.rate = static_cast<double>(done.load() - startCount) / elapsed;
    figures.cpu = cpuPercent(processTicks(probe) - startTicks, elapsed);
    // What the probe itself counts as open right now.
    if (auto stats = control.newestType("loadStats")) figures.held = (*stats)["active"];
    stop = true;
    for (auto& driver : drivers) driver.join();
    control.send({{"type", "stop"}});
    (void)control.readType("loadResult");
    for (int fd : fds) ::close(fd);
    ::close(control.fd);
    return figures;
}

struct NginxFigures {
    double rate = 0;
    double cpu = 0;
    std::string note;
};

NginxFigures measureNginx(const std::filesystem::path& folder, int connections, int threads, double seconds) {
    NginxFigures figures;
    const std::uint16_t port = bench::freeLoopbackPort();
    std::filesystem::create_directories(folder / "logs");
    const bench::NginxServer nginx(
        folder, bench::responderConfiguration(folder, port, {threads, 20'000, 20'000, 4096, "ok"}), 20'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto wrkOut = folder / "wrk.out";
    const std::uint64_t startTicks = treeTicks(nginx.pid());
    const auto start = Clock::now();
    const int wholeSeconds = std::max(1, static_cast<int>(seconds + 0.5));
    const pid_t wrk =
        bench::spawnLogged({"/usr/bin/wrk", "-t", std::to_string(threads), "-c", std::to_string(connections), "-d",
                            std::to_string(wholeSeconds + 1) + "s", "http://127.0.0.1:" + std::to_string(port) + "/"},
                           wrkOut, 20'000);
    int status = 0;
    ::waitpid(wrk, &status, 0);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpu = cpuPercent(treeTicks(nginx.pid()) - startTicks, elapsed);
    const bench::WrkReport report = bench::parseWrk(bench::fileText(wrkOut));
    figures.rate = report.requestsPerSecond;
    figures.note = report.socketErrors;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    const int reactors = reactorCount();
    const std::vector<int> sizes{5000, 18000};
    ::signal(SIGPIPE, SIG_IGN);
    SocketSupport::raiseFileDescriptorLimit(20'000);

    int toGenerator[2], fromGenerator[2];
    if (::pipe(toGenerator) != 0 || ::pipe(fromGenerator) != 0) return 1;
    const pid_t generator = ::fork();
    if (generator == 0) {
        ::close(toGenerator[1]);
        ::close(fromGenerator[0]);
        std::uint16_t port = 0;
        if (::read(toGenerator[0], &port, sizeof port) != sizeof port) _exit(1);
        const pid_t probe = ::getppid();
        std::string lines;
        for (const int n : sizes) {
            const ProbeFigures f = measureProbe(port, probe, n, reactors, seconds);
            lines += std::to_string(f.connections) + " " + std::to_string(f.held) + " " + std::to_string(f.rate) + " " +
                     std::to_string(f.cpu) + "\n";
        }
        (void)::write(fromGenerator[1], lines.data(), lines.size());
        _exit(0);
    }
    ::close(toGenerator[0]);
    ::close(fromGenerator[1]);

    std::vector<ProbeFigures> probe;
    {
        ProbeServer::Configuration configuration;
        configuration.services = standardServices();
        configuration.port = 0;
        configuration.bindAddress = IPv4Address(127, 0, 0, 1);
        configuration.idleTimeout = 600;
        ProbeServer server(configuration);
        server.start();
        const std::uint16_t port = server.port();
        (void)::write(toGenerator[1], &port, sizeof port);
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(fromGenerator[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(generator, &status, 0);
        server.stop();
        std::istringstream lines(text);
        ProbeFigures f;
        while (lines >> f.connections >> f.held >> f.rate >> f.cpu) probe.push_back(f);
    }

    const auto folder = std::filesystem::temp_directory_path() / ("kestrava-nginx-" + std::to_string(::getpid()));
    std::printf("Load connections on loopback, %d reactors (automatic), %d generator threads, %.0f s per figure\n",
                reactors, reactors, seconds);
    std::printf("%-12s %10s %16s %10s %16s %10s %8s\n", "connections", "held", "probe req/s", "probe CPU",
                "nginx req/s", "nginx CPU", "ratio");
    for (const ProbeFigures& f : probe) {
        const NginxFigures ng = measureNginx(folder, f.connections, reactors, seconds);
        std::printf("%-12d %10lld %16.0f %9.0f%% %16.0f %9.0f%% %8.2f\n", f.connections, static_cast<long long>(f.held),
                    f.rate, f.cpu, ng.rate, ng.cpu, ng.rate > 0 ? f.rate / ng.rate : 0.0);
        if (!ng.note.empty()) std::printf("  wrk:  %s\n", ng.note.c_str());
    }
    std::printf("CPU: percent of one core over the measured window (probe process; nginx master and workers).\n");
    std::filesystem::remove_all(folder);
    return 0;
}
