#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <poll.h>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "LoadTestSupport.hpp"

namespace kestrava::loadtesting {
namespace {

// Load connections opened by the test; closed with the object.
class LoadSockets {
public:
    LoadSockets() = default;
    ~LoadSockets() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    LoadSockets(const LoadSockets&) = delete;
    LoadSockets& operator=(const LoadSockets&) = delete;

    // Opens count connections in batches (so that the probe's queue of
    // connections in their opening stays short) and reads each admission
    // reply: 'K', or 'N' and its reason.
    // Further calls add to the connections already open.
    void open(std::uint16_t port, const SessionToken& token, std::size_t count) {
        constexpr std::size_t batch = 250;
        const std::size_t base = fds.size();
        for (std::size_t first = base; first < base + count; first += batch) {
            const std::size_t end = std::min(base + count, first + batch);
            for (std::size_t i = first; i < end; ++i) {
                const int fd = connectLoopback(port);
                ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
                ASSERT_TRUE(writeAll(fd, LoadMessage::opening(token, static_cast<std::uint32_t>(i))));
                fds.push_back(fd);
            }
            for (std::size_t i = first; i < end; ++i) {
                auto reply = readExactly(fds[i], 1);
                ASSERT_TRUE(reply) << "no admission reply on connection " << i;
                std::string text(1, static_cast<char>((*reply)[0]));
                if ((*reply)[0] == 'N') {
                    auto reason = readExactly(fds[i], 1);
                    ASSERT_TRUE(reason);
                    text += std::to_string((*reason)[0]);
                }
                replies.push_back(text);
            }
        }
    }
    void closeOne(std::size_t i, bool goodbye) {
        if (goodbye) {
            const std::uint8_t x = 'X';
            writeAll(fds[i], &x, 1);
        }
        ::close(fds[i]);
        fds[i] = -1;
    }

    std::vector<int> fds;
    std::vector<std::string> replies;
};

class LoadTest : public ProbeFixture {
protected:
    // hello and "load"; the token, with the "ready" checked.
    std::optional<SessionToken> beginLoad(ControlConnection& control, double maxSeconds = 60) {
        auto token = control.hello();
        if (!token) return std::nullopt;
        control.send({{"type", "load"}, {"maxSeconds", maxSeconds}});
        auto ready = control.read();
        if (!ready || (*ready)["type"] != "ready" || !ready->contains("maxConnections")) return std::nullopt;
        maxConnections = (*ready)["maxConnections"];
        return token;
    }

    // loadStats until the condition holds for one of them.
    std::optional<nlohmann::json> statsWhen(ControlConnection& control,
                                            const std::function<bool(const nlohmann::json&)>& condition,
                                            std::chrono::milliseconds within = 8s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            auto stats = control.readType("loadStats", 2s);
            if (!stats) return std::nullopt;
            allStats.push_back(*stats);
            if (condition(*stats)) return stats;
            control.send({{"type", "keepalive"}});
        }
        return std::nullopt;
    }

    std::int64_t maxConnections = 0;
    std::vector<nlohmann::json> allStats;
};

TEST_F(LoadTest, FiveThousandConnectionsAreServedWithResponsesInOrderAndCountedThroughout) {
    SocketSupport::raiseFileDescriptorLimit(20'000);
    startServer(configuration());
    ControlConnection control(port);
    const auto token = beginLoad(control);
    ASSERT_TRUE(token);
    constexpr std::size_t count = 5000;
    ASSERT_GE(maxConnections, static_cast<std::int64_t>(count)) << "raise the descriptor limit for this test";

    LoadSockets load;
    load.open(port, *token, count);
    ASSERT_EQ(load.fds.size(), count);
    EXPECT_EQ(std::count(load.replies.begin(), load.replies.end(), "K"), static_cast<std::ptrdiff_t>(count));

    // Two requests and an upload on every connection, written in one go.
    std::uint64_t sent = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes bytes = LoadMessage::request(static_cast<std::uint32_t>(2 * i), 1000 * i + 1, 16, 4);
        const Bytes second =
            LoadMessage::request(static_cast<std::uint32_t>(2 * i + 1), 0xFFFF'0000'0000'0000ull + i, 0);
        const Bytes upload = LoadMessage::upload(100 + static_cast<std::uint32_t>(i % 7));
        bytes.insert(bytes.end(), second.begin(), second.end());
        bytes.insert(bytes.end(), upload.begin(), upload.end());
        sent += bytes.size();
        ASSERT_TRUE(writeAll(load.fds[i], bytes));
    }
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(readsResponse(load.fds[i], static_cast<std::uint32_t>(2 * i), 1000 * i + 1, 16)) << i;
        ASSERT_TRUE(readsResponse(load.fds[i], static_cast<std::uint32_t>(2 * i + 1), 0xFFFF'0000'0000'0000ull + i, 0))
            << i;
    }
    const std::uint64_t responseBytes = count * (17 + 16 + 17);
    auto served =
        statsWhen(control, [&](const nlohmann::json& s) { return s["requests"] == 2 * count && s["rxBytes"] == sent; });
    ASSERT_TRUE(served);
    EXPECT_EQ((*served)["active"], count);
    EXPECT_EQ((*served)["peakActive"], count);
    EXPECT_EQ((*served)["accepted"], count);
    EXPECT_EQ((*served)["txBytes"], responseBytes);

    // Half say goodbye, half go away without a word.
    for (std::size_t i = 0; i < count; ++i) load.closeOne(i, i % 2 == 0);
    auto closed = statsWhen(control, [&](const nlohmann::json& s) { return s["active"] == 0; });
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["closedByClient"], count / 2);
    EXPECT_EQ((*closed)["dropped"], count / 2);
    EXPECT_EQ((*closed)["peakActive"], count);

    // Statistics every 0.5 s, totals that never go back, active within peak.
    ASSERT_GE(allStats.size(), 2u);
    nlohmann::json previous;
    for (const auto& s : allStats) {
        const double t = s["t"];
        EXPECT_NEAR(t / 0.5, std::round(t / 0.5), 0.2) << t;
        EXPECT_LE(s["active"].get<std::int64_t>(), s["peakActive"].get<std::int64_t>());
        EXPECT_LE(s["active"].get<std::int64_t>(), s["accepted"].get<std::int64_t>());
        if (!previous.is_null()) {
            EXPECT_GE(t - previous["t"].get<double>(), 0.45);
            for (const char* key :
                 {"accepted", "closedByClient", "dropped", "requests", "rxBytes", "txBytes", "peakActive"})
                EXPECT_GE(s[key].get<std::uint64_t>(), previous[key].get<std::uint64_t>()) << key;
        }
        previous = s;
    }

    control.send({{"type", "stop"}});
    auto result = control.readType("loadResult");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["reason"], "client");
    EXPECT_EQ((*result)["accepted"], count);
    EXPECT_EQ((*result)["requests"], 2 * count);
    EXPECT_EQ((*result)["rxBytes"], sent + count / 2);  // and the goodbyes
    EXPECT_EQ((*result)["closedByClient"], count / 2);
    EXPECT_EQ((*result)["dropped"], count / 2);
}

TEST_F(LoadTest, PacedDownloadKeepsTheAskedRateOnEveryConnectionUntilHalted) {
    SocketSupport::raiseFileDescriptorLimit(20'000);
    startServer(configuration());
    ControlConnection control(port);
    const auto token = beginLoad(control);
    ASSERT_TRUE(token);
    constexpr std::size_t count = 100;
    LoadSockets load;
    load.open(port, *token, count);
    for (int fd : load.fds) ASSERT_TRUE(writeAll(fd, LoadMessage::download(8000)));  // 1,000,000 bytes/s

    std::vector<std::uint64_t> received(count, 0);
    std::vector<pollfd> polls;
    for (int fd : load.fds) polls.push_back({fd, POLLIN, 0});
    std::vector<std::uint8_t> buffer(1 << 16);
    auto readFor = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
            for (std::size_t i = 0; i < count; ++i) {
                if (!(polls[i].revents & POLLIN)) continue;
                const ssize_t n = ::recv(polls[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0) received[i] += static_cast<std::uint64_t>(n);
            }
        }
    };
    const auto start = std::chrono::steady_clock::now();
    readFor(5s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    control.send({{"type", "keepalive"}});
    for (std::size_t i = 0; i < count; ++i) {
        const double rate = static_cast<double>(received[i]) / seconds;
        EXPECT_NEAR(rate, 1'000'000, 100'000) << "connection " << i;
    }

    for (int fd : load.fds) ASSERT_TRUE(writeAll(fd, Bytes{'H'}));
    readFor(300ms);
    std::fill(received.begin(), received.end(), 0);
    readFor(400ms);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(received[i], 0u) << "connection " << i;

    control.send({{"type", "stop"}});
    auto result = control.readType("loadResult");
    ASSERT_TRUE(result);
    EXPECT_GE((*result)["txBytes"].get<double>(), 0.9 * 5e6 * count);
}

TEST_F(LoadTest, StreamEdgesAndViolations) {
    startServer(configuration());
    ControlConnection control(port);
    const auto token = beginLoad(control);
    ASSERT_TRUE(token);
    LoadSockets load;
    load.open(port, *token, 7);
    ASSERT_EQ(load.replies, std::vector<std::string>(7, "K"));

    // A response of 0 bytes is its 17-byte header; 1 MiB is served whole.
    int fd = load.fds[0];
    ASSERT_TRUE(writeAll(fd, LoadMessage::request(1, 2, 0)));
    EXPECT_TRUE(readsResponse(fd, 1, 2, 0));
    ASSERT_TRUE(writeAll(fd, LoadMessage::request(3, 4, 1'048'576)));
    EXPECT_TRUE(readsResponse(fd, 3, 4, 1'048'576));

    // 300 requests in one write: all answered, in order (reading pauses and resumes).
    fd = load.fds[1];
    Bytes many;
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Bytes q = LoadMessage::request(i, i * 3, 1000);
        many.insert(many.end(), q.begin(), q.end());
    }
    ASSERT_TRUE(writeAll(fd, many));
    for (std::uint32_t i = 0; i < 300; ++i) ASSERT_TRUE(readsResponse(fd, i, i * 3, 1000)) << i;

    // A request sent one byte at a time is answered once.
    fd = load.fds[2];
    for (std::uint8_t byte : LoadMessage::request(77, 78, 5, 2)) {
        ASSERT_TRUE(writeAll(fd, &byte, 1));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(readsResponse(fd, 77, 78, 5));
    EXPECT_EQ(endingWithin(fd, 200ms), Ending::open);

    // Unlimited stream, then halt: whole 128 KiB blocks, then silence.
    fd = load.fds[3];
    ASSERT_TRUE(writeAll(fd, LoadMessage::download(0)));
    for (int i = 0; i < 4; ++i) {
        auto header = readExactly(fd, 5);
        ASSERT_TRUE(header);
        ASSERT_EQ((*header)[0], 'B');
        ASSERT_EQ(BigEndian::load<std::uint32_t>(header->data() + 1), 131'072u);
        ASSERT_TRUE(readExactly(fd, 131'072));
    }
    ASSERT_TRUE(writeAll(fd, Bytes{'H'}));
    for (;;) {
        auto header = readExactly(fd, 5, 500ms);
        if (!header) break;
        ASSERT_EQ((*header)[0], 'B');
        ASSERT_TRUE(readExactly(fd, BigEndian::load<std::uint32_t>(header->data() + 1)));
    }

    // Violations end the connection with a reset.
    Bytes tooLong = LoadMessage::request(1, 1, 0);
    BigEndian::store(tooLong.data() + 13, std::uint32_t{1'048'577});
    const std::vector<Bytes> violations{{'Z'}, {'U', 0, 0, 0, 0}, tooLong};
    for (std::size_t i = 0; i < violations.size(); ++i) {
        ASSERT_TRUE(writeAll(load.fds[4 + i], violations[i]));
        EXPECT_EQ(endingWithin(load.fds[4 + i], 3s), Ending::reset) << i;
    }
    auto stats = statsWhen(control, [](const nlohmann::json& s) { return s["dropped"] == 3; });
    ASSERT_TRUE(stats);
    EXPECT_EQ((*stats)["active"], 4);
    EXPECT_TRUE(logContains("mensagem inválida (unknownType 90); fechada"));
    EXPECT_TRUE(logContains("mensagem inválida (badUploadLength 0); fechada"));
    EXPECT_TRUE(logContains("mensagem inválida (responseTooLarge 1048577); fechada"));
}

TEST_F(LoadTest, AdmissionChecksTheTokenAndTheLimit) {
    auto c = configuration();
    c.loadMaxConnections = 2;
    startServer(c);

    ControlConnection control(port);
    auto token = control.hello();
    ASSERT_TRUE(token);
    {
        // No run yet.
        LoadSockets early;
        early.open(port, *token, 1);
        EXPECT_EQ(early.replies, std::vector<std::string>{"N1"});
        EXPECT_EQ(endingWithin(early.fds[0], 2s), Ending::closed);
    }
    control.send({{"type", "load"}, {"maxSeconds", 60}});
    auto ready = control.read();
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, (nlohmann::json{{"type", "ready"}, {"maxConnections", 2}}));
    control.send({{"type", "load"}, {"maxSeconds", 60}});
    auto second = control.read();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["code"], "busy");
    EXPECT_EQ((*second)["message"], "Já há um Bombardeio em andamento nesta sessão.");

    // One at a time: connections opened together reach the reactors in no set
    // order, so which of them finds the run full would be left to chance.
    LoadSockets load;
    for (int i = 0; i < 3; ++i) load.open(port, *token, 1);
    EXPECT_EQ(load.replies, (std::vector<std::string>{"K", "K", "N2"}));
    EXPECT_EQ(endingWithin(load.fds[2], 2s), Ending::closed);

    SessionToken wrong = *token;
    wrong.low ^= 1;
    LoadSockets stranger;
    stranger.open(port, wrong, 1);
    EXPECT_EQ(stranger.replies, std::vector<std::string>{"N1"});

    // A place that frees up is taken again.
    load.closeOne(0, true);
    ASSERT_TRUE(statsWhen(control, [](const nlohmann::json& s) { return s["active"] == 1; }));
    LoadSockets again;
    again.open(port, *token, 1);
    EXPECT_EQ(again.replies, std::vector<std::string>{"K"});

    control.send({{"type", "stop"}});
    auto result = control.readType("loadResult");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["accepted"], 3);
    EXPECT_EQ((*result)["rejected"], 1);
    EXPECT_EQ((*result)["peakActive"], 2);
    EXPECT_EQ((*result)["closedByClient"], 1);
    EXPECT_TRUE(logContains("Conexão de carga de 127.0.0.1 recusada (motivo 2)"));
    EXPECT_TRUE(logContains("Bombardeio iniciado por 127.0.0.1 (teste de carga): até 2 conexões, no máximo "));
    EXPECT_TRUE(logContains("3 aceitas, 1 recusadas, 1 fechadas pelo app, 0 quedas; 0 respostas; recebidos 1 byte"));
}

TEST_F(LoadTest, EveryEndLeavesOneRecordAndResetsEveryLoadSocket) {
    struct Case {
        const char* name;
        std::string reason;
        bool resultSent;
    };
    const std::vector<Case> cases{
        {"client stop", "client", true}, {"control silence", "lost", true}, {"time limit", "time", true},
        {"probe stop", "probe", true},   {"control closed", "lost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = configuration();
        if (c.reason == "lost" && c.resultSent) config.loadKeepaliveTimeout = 0.5;
        if (c.reason == "time") config.loadTimeLimit = 1.0;
        startServer(config);

        ControlConnection control(port);
        const auto token = beginLoad(control, 600);
        ASSERT_TRUE(token);
        LoadSockets load;
        load.open(port, *token, 10);
        ASSERT_EQ(load.replies, std::vector<std::string>(10, "K"));
        const auto live = server->status().load;
        ASSERT_TRUE(live);
        EXPECT_EQ(live->maxSeconds, 600);
        EXPECT_EQ(live->maxConnections, maxConnections);

        if (c.name == std::string("client stop")) control.send({{"type", "stop"}});
        if (c.reason == "probe") {
            EXPECT_TRUE(server->stopLoad());
        }
        if (!c.resultSent) control.close();

        if (c.resultSent) {
            auto result = control.readType("loadResult", 5s);
            ASSERT_TRUE(result);
            EXPECT_EQ((*result)["reason"], c.reason);
            EXPECT_EQ((*result)["accepted"], 10);
            EXPECT_EQ((*result)["peakActive"], 10);
        }
        for (std::size_t i = 0; i < load.fds.size(); ++i)
            EXPECT_EQ(endingWithin(load.fds[i], 3s), Ending::reset) << "connection " << i;

        ASSERT_TRUE(eventually([&] { return server->status().recent.size() == 1; }));
        const ProbeServerStatus status = server->status();
        EXPECT_FALSE(status.load);
        EXPECT_EQ(status.testsCompleted, 1);
        const ProbeTestRecord& record = status.recent.back();
        EXPECT_EQ(record.kind, ProbeTestKind::load);
        EXPECT_EQ(record.peer, "127.0.0.1");
        ASSERT_TRUE(record.load);
        EXPECT_EQ(rawValue(record.load->reason), c.reason);
        EXPECT_EQ(record.load->accepted, 10u);
        EXPECT_FALSE(record.stopped);
        EXPECT_TRUE(
            logContains("Bombardeio com 127.0.0.1 encerrado (" + std::string(label(record.load->reason)) + ")"));
        if (c.reason == "probe") {
            EXPECT_TRUE(logContains("Bombardeio de 127.0.0.1: parado no Probe (menu)"));
        }
        if (!c.resultSent) {
            EXPECT_TRUE(logContains("Bombardeio de 127.0.0.1: a conexão de controle fechou"));
        }
        if (c.resultSent && c.reason == "lost") {
            EXPECT_TRUE(logContains("Bombardeio de 127.0.0.1: sem sinal do app por 0,5 s"));
        }
        // The slot is free again.
        EXPECT_FALSE(server->stopLoad());
        server->stop();
        server.reset();
    }
}

TEST_F(LoadTest, AServerStopEndsTheRunWithAResult) {
    startServer(configuration());
    ControlConnection control(port);
    const auto token = beginLoad(control);
    ASSERT_TRUE(token);
    LoadSockets load;
    load.open(port, *token, 3);
    server->stop();
    auto result = control.readType("loadResult", 5s);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["reason"], "probe");
    for (int fd : load.fds) EXPECT_EQ(endingWithin(fd, 3s), Ending::reset);
}

}  // namespace
}  // namespace kestrava::loadtesting
