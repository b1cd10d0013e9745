// The load engine against the probe on loopback, and in the same run the
// reference tools against nginx with the same number of threads: h2load for
// connections opened per second, wrk for connections held and requests per
// second; memory per held connection from the generators' resident sizes.
// Beside them, against the same probe as the engine, a minimal load-stream
// client of the benchmark's own (MinimalLoadClient) gives the client side's
// limit for requests per second, so that the engine's ratio to it does not
// mix two servers.
//
// The probe runs in a child process (each side needs one descriptor per
// connection); the engine runs in this one. Not run in CI:
//   ./LoadEngineBenchmark [seconds per rate, default 5] [threads, default 8] [held, default 20000]
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <regex>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LoadEngine/Engine/LoadEngine.hpp"
#include "MinimalLoadClient.hpp"
#include "NginxServer.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ReferenceServer.hpp"

using namespace kestrava;
using namespace kestrava::load;
using namespace kestrava::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t responseBytes = 16;
// What this process, nginx and the generators may open: one descriptor a connection, and more.
constexpr rlim_t descriptors = 200'000;

// Resident size in bytes of a process ("self" or a pid).
double residentBytes(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    return 0;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}
std::optional<std::string> readExactly(int fd, std::size_t size) {
    std::string out(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10'000) <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd, out.data() + have, size - have, 0);
        if (n <= 0) return std::nullopt;
        have += static_cast<std::size_t>(n);
    }
    return out;
}

// A control connection that starts a load run; the run's session token.
struct Control {
    int fd = -1;
    std::int64_t maxConnections = 0;  // what the probe holds in this run
    std::vector<std::uint8_t> begin(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
        writeAll(fd, "KVTP/1\r\nC");
        send({{"type", "hello"}, {"protocol", 1}, {"client", "bench"}});
        auto welcome = read();
        if (!welcome || (*welcome)["type"] != "welcome") return {};
        const std::string text = (*welcome)["session"];
        send({{"type", "load"}, {"maxSeconds", 3600}});
        for (;;) {
            auto m = read();
            if (!m) return {};
            if ((*m)["type"] == "ready") {
                maxConnections = m->value("maxConnections", std::int64_t{0});
                break;
            }
        }
        std::vector<std::uint8_t> session;
        for (std::size_t i = 0; i < 32; i += 2)
            session.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        return session;
    }
    void send(const nlohmann::json& message) {
        const std::string body = message.dump();
        std::string frame(4, '\0');
        const auto n = static_cast<std::uint32_t>(body.size());
        for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>(n >> (24 - 8 * i));
        writeAll(fd, frame + body);
    }
    std::optional<nlohmann::json> read() {
        auto header = readExactly(fd, 4);
        if (!header) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : *header) n = (n << 8) | static_cast<std::uint8_t>(c);
        auto body = readExactly(fd, n);
        if (!body) return std::nullopt;
        return nlohmann::json::parse(*body);
    }
    // The probe's statistics arrive every 0.5 s; reading them keeps its socket from filling.
    void drain() {
        char buffer[65536];
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
    }
};

struct Figures {
    double opensPerSecond = 0;
    std::int64_t held = 0;
    double bytesPerConnection = 0;
    double requestsPerSecond = 0;
    std::string note;
};

Figures measureEngine(std::uint16_t port, Control& control, const std::vector<std::uint8_t>& session, int threads,
                      std::int64_t wanted, double seconds) {
    Figures f;
    const LoadEngineConfiguration configuration(IPv4Address(127, 0, 0, 1), port, std::nullopt, session, threads, 5, 5,
                                                10);
    {
        const double before = residentBytes("self");
        LoadEngine engine(configuration);
        engine.apply(LoadPlan::concurrent(wanted, 1e6, LoadTraffic::hold(0)));
        const auto start = Clock::now();
        engine.start();
        LoadSnapshot s;
        while (Clock::now() - start < std::chrono::seconds(60)) {
            s = engine.snapshot();
            control.drain();
            if (s.active >= wanted || s.failures.opening() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        f.held = s.active;
        f.opensPerSecond = static_cast<double>(s.accepted) / elapsed;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        s = engine.snapshot();
        f.held = s.active;
        f.bytesPerConnection = s.active > 0 ? (residentBytes("self") - before) / static_cast<double>(s.active) : 0;
        if (s.failures.total() > 0) f.note = s.lastError.value_or("");
        engine.stop();
    }
    {
        // Closed loop: a rate no connection can keep sends each query as soon as the last response is in.
        LoadEngine engine(configuration);
        constexpr std::int64_t connections = 1'000;
        engine.apply(LoadPlan::concurrent(connections, 1e6, LoadTraffic::requests(1e9, 0, responseBytes)));
        engine.start();
        const auto start = Clock::now();
        while (engine.snapshot().active < connections && Clock::now() - start < std::chrono::seconds(10)) {
            control.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto first = engine.snapshot();
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            control.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto last = engine.snapshot();
        f.requestsPerSecond = static_cast<double>(last.responses - first.responses) / (last.elapsed - first.elapsed);
        engine.stop();
    }
    return f;
}

// wrk for `seconds` with `connections`; its rate, and its resident size in the middle of the run.
std::pair<double, double> runWrk(const std::filesystem::path& folder, std::uint16_t port, int threads,
                                 std::int64_t connections, double seconds, std::string& note) {
    const auto out = folder / "wrk.out";
    const int whole = std::max(2, static_cast<int>(seconds + 0.5));
    const pid_t wrk =
        spawnLogged({"/usr/bin/wrk", "-t", std::to_string(threads), "-c", std::to_string(connections), "-d",
                     std::to_string(whole) + "s", "--timeout", "10s", "http://127.0.0.1:" + std::to_string(port) + "/"},
                    out, descriptors);
    std::this_thread::sleep_for(std::chrono::duration<double>(whole * 0.6));
    const double resident = residentBytes(std::to_string(wrk));
    int status = 0;
    ::waitpid(wrk, &status, 0);
    const WrkReport report = parseWrk(fileText(out));
    if (!report.socketErrors.empty()) note = report.socketErrors;
    return {report.requestsPerSecond, resident};
}

Figures measureReferences(const std::filesystem::path& folder, int threads, std::int64_t wanted, double seconds) {
    Figures f;
    const std::uint16_t port = freeLoopbackPort();
    std::filesystem::create_directories(folder / "logs");
    const NginxServer nginx(folder,
                            responderConfiguration(folder, port, {threads, 200'000, 60'000, 65535, "0123456789abcdef"}),
                            descriptors);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    // h2load: `wanted` connections opened, one request each (HTTP/1.1).
    const auto h2 = folder / "h2load.out";
    const pid_t h2load =
        spawnLogged({"/usr/bin/h2load", "--h1", "-n", std::to_string(wanted), "-c", std::to_string(wanted), "-t",
                     std::to_string(threads), "http://127.0.0.1:" + std::to_string(port) + "/"},
                    h2, descriptors);
    int status = 0;
    ::waitpid(h2load, &status, 0);
    const std::string text = fileText(h2);
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(finished in ([0-9.]+)(m?s))"))) {
        double t = std::stod(m[1]);
        if (m[2] == "ms") t /= 1000;
        f.opensPerSecond = static_cast<double>(wanted) / t;
    }
    if (std::regex_search(text, m, std::regex(R"(requests: [^\n]*)"))) f.note = "h2load " + m[0].str();

    std::string note;
    const auto small = runWrk(folder, port, threads, threads, 2, note);
    const auto held = runWrk(folder, port, threads, wanted, seconds, note);
    f.held = wanted;
    if (std::regex_search(note, m, std::regex(R"(connect (\d+))"))) f.held -= std::stoll(m[1]);
    if (!note.empty()) f.note += "; wrk " + note;
    f.bytesPerConnection = (held.second - small.second) / static_cast<double>(wanted);
    std::string rateNote;
    f.requestsPerSecond = runWrk(folder, port, threads, 1'000, seconds, rateNote).first;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    ::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit(descriptors);
    // 20,000 is the goal; a process whose descriptor limit cannot be raised
    // that far holds what the engine's own capacity says.
    const auto capacity = LoadEngine::localCapacity();
    const std::int64_t goal = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20'000;
    std::int64_t wanted = std::min(goal, capacity.maxConnections);

    // The probe, in a process of its own, before this one starts any thread.
    int portPipe[2], stopPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0) return 1;
    const pid_t probe = ::fork();
    if (probe == 0) {
        ::close(portPipe[0]);
        ::close(stopPipe[1]);
        ProbeServer::Configuration c;
        c.services = standardServices();
        c.port = 0;
        c.bindAddress = IPv4Address(127, 0, 0, 1);
        c.idleTimeout = 3600;
        c.loadKeepaliveTimeout = 3600;
        c.reactorThreads = threads;
        c.loadMaxConnections = goal;
        // One client opening as fast as it can: no per-address share of the opening table.
        c.limits.pendingPreambles = 200'000;
        c.limits.pendingPreamblesPerAddress = 200'000;
        ProbeServer server(c);
        server.start();
        const std::uint16_t port = server.port();
        (void)::write(portPipe[1], &port, sizeof port);
        char byte;
        (void)::read(stopPipe[0], &byte, 1);
        server.stop();
        _exit(0);
    }
    ::close(portPipe[1]);
    ::close(stopPipe[0]);
    std::uint16_t port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port) return 1;

    Control control;
    const auto session = control.begin(port);
    if (session.size() != 16) {
        std::fprintf(stderr, "no load run on the probe\n");
        return 1;
    }
    // The probe, in one process too, holds what its own descriptor limit allows.
    wanted = std::min(wanted, control.maxConnections);
    if (wanted < goal)
        std::printf(
            "Descriptor limit %lld, %lld ephemeral ports, the probe takes %lld: %lld connections instead of %lld.\n",
            static_cast<long long>(capacity.fileDescriptors), static_cast<long long>(capacity.ephemeralPorts),
            static_cast<long long>(control.maxConnections), static_cast<long long>(wanted),
            static_cast<long long>(goal));
    const Figures engine = measureEngine(port, control, session, threads, wanted, seconds);
    double minimalRate = 0;
    std::string minimalNote;
    try {
        minimalRate = MinimalLoadClient::requestsPerSecond(port, std::span<const std::uint8_t, 16>(session.data(), 16),
                                                           threads, 1'000, responseBytes, seconds);
    } catch (const std::exception& error) {
        minimalNote = error.what();
    }
    ::close(control.fd);
    ::close(stopPipe[1]);
    int status = 0;
    ::waitpid(probe, &status, 0);

    const auto folder = std::filesystem::temp_directory_path() / ("kestrava-loadengine-" + std::to_string(::getpid()));
    const Figures reference = measureReferences(folder, threads, wanted, seconds);
    std::filesystem::remove_all(folder);

    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "Load engine on loopback, %d threads (engine workers, probe reactors; h2load, wrk and nginx workers), %lld connections held\n",
        threads, static_cast<long long>(wanted));
    std::printf("%-34s %14s %14s %8s\n", "", "engine/probe", "reference", "ratio");
    std::printf("%-34s %14.0f %14.0f %8.2f  (h2load)\n", "connections opened per second", engine.opensPerSecond,
                reference.opensPerSecond, ratio(engine.opensPerSecond, reference.opensPerSecond));
    std::printf("%-34s %14lld %14lld %8.2f  (wrk)\n", "connections held", static_cast<long long>(engine.held),
                static_cast<long long>(reference.held),
                ratio(static_cast<double>(engine.held), static_cast<double>(reference.held)));
    std::printf("%-34s %14.0f %14.0f %8.2f  (wrk, 1,000 connections)\n", "requests per second",
                engine.requestsPerSecond, reference.requestsPerSecond,
                ratio(engine.requestsPerSecond, reference.requestsPerSecond));
    std::printf("%-34s %14.0f %14.0f %8.2f  (minimal client against the same probe, 1,000 connections)\n",
                "requests per second, same probe", engine.requestsPerSecond, minimalRate,
                ratio(engine.requestsPerSecond, minimalRate));
    std::printf("%-34s %14.0f %14.0f %8.2f  (wrk)\n", "memory per held connection (bytes)", engine.bytesPerConnection,
                reference.bytesPerConnection, ratio(engine.bytesPerConnection, reference.bytesPerConnection));
    if (!engine.note.empty()) std::printf("engine: %s\n", engine.note.c_str());
    if (!reference.note.empty()) std::printf("tools: %s\n", reference.note.c_str());
    if (!minimalNote.empty()) std::printf("minimal client: %s\n", minimalNote.c_str());
    std::printf(
        "Memory: the generator's resident size per held connection (engine: this process; wrk: its process at\n"
        "%lld connections less at %d). Requests: %lld-byte bodies from the probe, a 16-byte body from nginx.\n",
        static_cast<long long>(wanted), threads, static_cast<long long>(responseBytes));
    return 0;
}
