// Clients that misbehave on purpose: a name that tries to forge log lines,
// bad frames, idle sockets by the thousand and floods of control sessions.
// Each gets its answer and none of them keeps the server from serving others.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "Platform/Threads/ThreadTracker.hpp"
#include "ProbeTestClient.hpp"
#include "ServerFixture.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::vector<std::uint8_t> header(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

// Whether the peer has closed, without waiting.
bool closedNow(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    std::uint8_t byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// One round trip of "info" on a session that is already open.
bool answersInfo(ControlClient& client) {
    if (!client.send({{"type", "info"}})) return false;
    return client.readType("info", 15s).has_value();
}

// The resident memory of this process, which holds the probe.
std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

constexpr std::uint32_t address(int a, int b, int c, int d) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
           (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

// One hello round trip within a second, as a new client from that address
// would expect (the host description is already warm).
bool welcomedWithinASecond(std::uint16_t port, std::uint32_t source) {
    ControlClient client(port, source);
    if (!client.connected()) return false;
    client.send({{"type", "hello"}, {"protocol", 1}, {"client", "outro endereço"}});
    auto welcome = client.read(1s);
    return welcome && (*welcome)["type"] == "welcome";
}

}  // namespace

using HostileClientTest = ServerFixture;

TEST_F(HostileClientTest, AClientNameCannotForgeLogLines) {
    startServer();
    const std::string forged = "2026-12-31 12:00:00.000 [info] Kestrava Probe parado";
    // Line breaks of every kind, terminal escapes, a C1 control and the Unicode separators.
    const std::string name = "Rafa\n" + forged + "\r\n" + forged + "\r\x1b[2K\x07\t\x7f" + "\xc2\x85" + forged +
                             "\xe2\x80\xa8" + forged + "\xe2\x80\xa9" + forged;
    ControlClient client(port);
    ASSERT_TRUE(client.hello(name));

    const std::string expected = "App conectado: 127.0.0.1 (Rafa\\n" + forged + "\\r\\n" + forged +
                                 "\\r\\x1B[2K\\x07\\t\\x7F\\u{0085}" + forged + "\\u{2028}" + forged + "\\u{2029}" +
                                 forged + ")";
    ASSERT_TRUE(logContains(expected)) << logText();
    // Every line of the file is one of the logger's own, and the forged line starts none of them.
    const std::regex own(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|aviso|erro|debug)\] .*)");
    for (const std::string& line : lines(logText())) {
        EXPECT_TRUE(std::regex_match(line, own)) << line;
        EXPECT_NE(line.rfind(forged, 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\x1b\x07\x7f"), std::string::npos) << line;
    }
    // The name itself is the client's and stays as it was sent.
    client.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 30}});
    ASSERT_TRUE(client.readType("ready"));
    ASSERT_TRUE(eventually([&] { return server->status().live.has_value(); }));
    EXPECT_EQ(server->status().live->client, name);
}

TEST_F(HostileClientTest, BadFramesAreAnsweredWhileAnotherClientIsServed) {
    startServer();
    ControlClient steady(port);
    ASSERT_TRUE(steady.hello("estável"));

    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::string code;
        std::string message;
        bool closes;
    };
    auto withBody = [](std::uint32_t length, std::size_t bodyBytes) {
        std::vector<std::uint8_t> bytes = header(length);
        bytes.resize(bytes.size() + bodyBytes, 'x');
        return bytes;
    };
    auto frame = [](const std::string& body) {
        std::vector<std::uint8_t> bytes = header(static_cast<std::uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    const std::string tooLong = "Mensagem de 65537 bytes: o limite é 64 KiB (e não pode ser vazia).";
    const std::vector<Case> cases = {
        {"just over the limit, with its body", withBody(65'537, 65'537), "invalid", tooLong, true},
        {"a 4 GiB length", header(0xFFFF'FFFFu), "invalid",
         "Mensagem de 4294967295 bytes: o limite é 64 KiB (e não pode ser vazia).", true},
        {"an empty frame", header(0), "invalid", "Mensagem de 0 bytes: o limite é 64 KiB (e não pode ser vazia).",
         true},
        {"not JSON", frame("\x01\x02{{"), "invalid", "JSON inválido na mensagem de controle.", false},
        {"not UTF-8", frame("{\"type\":\"\xff\xfe\"}"), "invalid", "JSON inválido na mensagem de controle.", false},
        {"a JSON array", frame("[\"hello\"]"), "invalid", "A mensagem de controle deve ser um objeto JSON.", false},
    };

    // Every bad client runs at the same time as the steady one's requests.
    std::atomic<bool> hostileDone{false};
    std::vector<std::string> failures;
    std::thread hostile([&] {
        for (int round = 0; round < 3; ++round)
            for (const Case& c : cases) {
                ControlClient bad(port);
                bad.write(c.bytes);
                auto reply = bad.read(15s);
                if (!reply || (*reply)["code"] != c.code || (*reply)["message"] != c.message) {
                    failures.push_back(c.what + ": " + (reply ? reply->dump() : std::string("no reply")));
                    continue;
                }
                if (c.closes) {
                    if (!bad.closedWithin(5s)) failures.push_back(c.what + ": still open");
                } else if (!answersInfo(bad)) {
                    failures.push_back(c.what + ": the session did not go on");
                }
            }
        hostileDone = true;
    });
    int served = 0;
    bool steadyServed = true;
    while (!hostileDone && steadyServed) {
        steadyServed = answersInfo(steady);
        if (steadyServed) ++served;
    }
    EXPECT_TRUE(steadyServed) << "round trip " << served;
    hostile.join();
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_GT(served, 0);
    ASSERT_TRUE(answersInfo(steady));
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 1; }, 5s));
}

TEST_F(HostileClientTest, AThousandSocketsThatNeverFinishTheirPreambleDoNotStopANewClient) {
    auto c = configuration();
    c.timeouts.preamble = 60;  // they all stay pending for the whole test
    startServer(c);
    std::vector<std::unique_ptr<RawConnection>> idle;
    // From twenty addresses, each within its own share of the pending table.
    for (int i = 0; i < 1000; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port, loopbackSource(i % 20)));
        ASSERT_TRUE(idle.back()->connected()) << i;
        // Some say nothing, some stop half-way.
        if (i % 3 == 1) idle.back()->write("KVTP/", 5);
        if (i % 3 == 2) idle.back()->write("KVTP/1\r\n", 8);
    }
    ControlClient client(port);
    const auto token = client.hello("depois da multidão");
    ASSERT_TRUE(token);
    ASSERT_TRUE(answersInfo(client));
    // The idle ones are still held: they were not pushed out to make room.
    int open = 0;
    for (auto& socket : idle)
        if (!closedNow(socket->fd())) ++open;
    EXPECT_EQ(open, 1000);
}

TEST_F(HostileClientTest, PastThePendingLimitIdleSocketsHoldTheServerOnlyUntilTheirPreambleDeadline) {
    auto c = configuration();
    c.timeouts.preamble = 1.5;
    startServer(c);
    std::vector<std::unique_ptr<RawConnection>> idle;
    // From twenty-four addresses, each within its own share of the pending table.
    for (int i = 0; i < 1200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port, loopbackSource(i % 24)));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // The pending table is full: past it, a connection is closed at once or
    // closes an older one, without waiting for any deadline.
    EXPECT_TRUE(logContains(": muitas conexões pendentes\n", 10s));
    // Nobody closes the idle sockets on the client side: the preamble
    // deadline frees the table and a new client gets its welcome.
    ASSERT_TRUE(eventually(
        [&] {
            ControlClient client(port);
            return client.hello("depois do prazo").has_value();
        },
        20s));
    EXPECT_TRUE(logContains("Preâmbulo de " + IPv4Address(loopbackSource(0)).description() +
                            " não chegou em 1,5 s: conexão fechada"));
    int closed = 0;
    for (auto& socket : idle)
        if (socket->closedWithin(5s)) ++closed;
    EXPECT_EQ(closed, 1200);
}

TEST_F(HostileClientTest, AFloodOfControlSessionsOverTheLimitIsRefusedWhileSessionsGoOn) {
    auto c = configuration();
    c.maxControlSessions = 8;
    startServer(c);
    ControlClient existing(port);
    const auto token = existing.hello("já conectado");
    ASSERT_TRUE(token);

    auto flood = [&](int count) {
        std::vector<std::unique_ptr<ControlClient>> clients;
        for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<ControlClient>(port));
        int welcomed = 0, refused = 0;
        for (auto& client : clients) {
            if (client->hello("enxurrada"))
                ++welcomed;
            else if (client->closedWithin(5s))
                ++refused;
        }
        EXPECT_EQ(welcomed, 7);  // the limit, with the existing session
        EXPECT_EQ(refused, count - 7);
        return clients;
    };

    {
        auto clients = flood(30);
        EXPECT_EQ(server->status().sessions, 8);
        // The existing session still answers and can run a test at the limit:
        // data connections do not count as sessions.
        ASSERT_TRUE(answersInfo(existing));
        existing.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 1}});
        ASSERT_TRUE(existing.readType("ready"));
        DataClient data(port, *token, DataDirection::download, 0);
        std::uint64_t received = 0;
        std::thread reader([&] {
            std::vector<std::uint8_t> buffer(64 * 1024);
            for (ssize_t n; (n = ::recv(data.fd(), buffer.data(), buffer.size(), 0)) > 0;)
                received += static_cast<std::uint64_t>(n);
        });
        auto result = existing.readType("result", 20s);
        reader.join();
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["txBytes"].get<std::uint64_t>(), received);
        EXPECT_GT(received, 0u);
    }
    // 23 refusals, logged at the 1st, 2nd, 4th, 8th and 16th.
    const std::string line = "Conexão de controle de 127.0.0.1 recusada: limite de 8 sessões atingido (";
    EXPECT_TRUE(logContains(line + "16 recusas)"));
    EXPECT_EQ(occurrences(logText(), line), 5u);

    // Once the flood has gone, sessions are taken again, and a later flood
    // is logged again from its first refusal.
    // (A session leaves the published count a moment before its place is
    // free: a real client that is refused just then would retry too.)
    ASSERT_TRUE(eventually(
        [&] {
            ControlClient later(port);
            return later.hello("depois da enxurrada").has_value();
        },
        10s));
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 1; }, 10s));
    std::this_thread::sleep_for(100ms);
    { auto clients = flood(9); }
    EXPECT_TRUE(eventually([&] { return occurrences(logText(), line + "1 recusa)") == 2; }));
    ASSERT_TRUE(answersInfo(existing));
}

TEST_F(HostileClientTest, AFloodOfFramesIsHeldBackByTCPAndTheProbesMemoryStaysBounded) {
    auto c = configuration();
    c.timeouts.controlWrite = 60;  // the flooder's session stays blocked on its replies
    startServer(c);
    ControlClient steady(port, address(127, 0, 0, 2));
    ASSERT_TRUE(steady.hello("estável"));

    // No hello. First "info" requests by the thousand, whose replies the
    // flooder never reads, so that its session is soon stuck writing; then
    // "keepalive" frames of 64 KiB as fast as TCP takes them.
    RawConnection flood(port, INADDR_LOOPBACK, 4096);
    ASSERT_TRUE(flood.sendPreamble('C'));
    auto framed = [](const std::string& body) {
        std::vector<std::uint8_t> bytes = header(static_cast<std::uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    std::vector<std::uint8_t> infos;
    for (int i = 0; i < 20'000; ++i) {
        const auto one = framed(R"({"type":"info"})");
        infos.insert(infos.end(), one.begin(), one.end());
    }
    std::vector<std::uint8_t> keepalives;
    for (int i = 0; i < 16; ++i) {
        const auto one = framed(R"({"type":"keepalive","pad":")" + std::string(65'000, 'x') + R"("})");
        keepalives.insert(keepalives.end(), one.begin(), one.end());
    }
    ::fcntl(flood.fd(), F_SETFL, ::fcntl(flood.fd(), F_GETFL) | O_NONBLOCK);

    const std::int64_t before = residentBytes();
    const std::uint64_t goal = 512ull << 20;
    std::uint64_t written = 0;
    std::size_t offset = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    // At most 4 s, 512 MiB, or until TCP has accepted nothing for a second.
    while (written < goal && std::chrono::steady_clock::now() - start < 4s &&
           std::chrono::steady_clock::now() - lastProgress < 1s) {
        pollfd p{flood.fd(), POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const bool first = written < infos.size();
        const auto& bytes = first ? infos : keepalives;
        const std::size_t at = first ? static_cast<std::size_t>(written) : offset;
        const ssize_t n = ::send(flood.fd(), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) continue;
        written += static_cast<std::uint64_t>(n);
        if (!first) offset = (offset + static_cast<std::size_t>(n)) % keepalives.size();
        lastProgress = std::chrono::steady_clock::now();
    }
    const std::int64_t grown = residentBytes() - before;

    // The probe took the session's 256 KiB and what the sockets buffer, no more.
    EXPECT_LT(written, 48ull << 20);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(grown, 48ll << 20);
#else
    // AddressSanitizer keeps freed blocks in its quarantine (up to 256 MiB),
    // so the resident size follows what was ever allocated, not what is held.
    RecordProperty("residentGrowth", std::to_string(grown));
#endif
    // Every other client is served meanwhile.
    EXPECT_TRUE(answersInfo(steady));
    EXPECT_TRUE(welcomedWithinASecond(port, address(127, 0, 0, 3)));

    // Once the flooder goes, its session ends at once instead of working
    // through a backlog.
    flood.close();
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 1; }, 5s));
    EXPECT_TRUE(answersInfo(steady));
}

TEST_F(HostileClientTest, AnotherAddressIsServedWithinASecondWhileOneHoldsItsShareOfPreambles) {
    auto c = configuration();
    c.timeouts.preamble = 60;  // the idle sockets would hold their places for the whole test
    c.limits.pendingPreambles = 64;
    c.limits.pendingPreamblesPerAddress = 8;
    startServer(c);
    ASSERT_TRUE(ControlClient(port, address(127, 0, 0, 3)).hello("aquece a descrição"));

    // One address opens far more idle sockets than the whole table holds.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // It keeps what it took while the table was less than half full (32);
    // the rest are closed at once, not at their deadline.
    auto closed = [&] {
        int count = 0;
        for (auto& socket : idle)
            if (closedNow(socket->fd())) ++count;
        return count;
    };
    EXPECT_TRUE(eventually([&] { return closed() == 200 - 32; }, 5s)) << closed();
    EXPECT_TRUE(logContains("Conexão de 127.0.0.1 recusada: muitas conexões pendentes deste endereço"));

    EXPECT_TRUE(welcomedWithinASecond(port, address(127, 0, 0, 2)));
    EXPECT_TRUE(welcomedWithinASecond(port, address(127, 0, 9, 9)));
    // The held ones are still pending: nothing was pushed out to make room.
    EXPECT_EQ(closed(), 200 - 32);
}

TEST_F(HostileClientTest, ASessionThatSendsNoRequestIsClosedAtTheFirstRequestDeadline) {
    auto c = configuration();
    c.timeouts.firstRequest = 1;
    startServer(c);
    ControlClient silent(port);
    ControlClient talking(port);
    ASSERT_TRUE(answersInfo(talking));  // one request is enough to be past the first deadline

    EXPECT_TRUE(silent.closedWithin(10s));
    EXPECT_TRUE(logContains("Sessão de 127.0.0.1 ociosa por 1 s: encerrada"));
    // The other goes on under the usual idle limit (30 s here).
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(answersInfo(talking));
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 1; }, 5s));
}

TEST_F(HostileClientTest, OneAddressAtItsCapOfSessionsLeavesRoomForOthersAndRefusedClientsAreToldWhy) {
    auto c = configuration();
    c.maxControlSessions = 8;
    c.limits.controlSessionsPerAddress = 4;
    startServer(c);
    ASSERT_TRUE(ControlClient(port, address(127, 0, 0, 5)).hello("aquece a descrição"));
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 0; }, 5s));

    // Silent sessions from one address: the ones past its cap are refused with a reason.
    const std::string perAddress =
        "Já há 4 sessões de controle abertas a partir de 127.0.0.1, o limite por endereço. "
        "Feche alguma e tente de novo.";
    std::vector<std::unique_ptr<ControlClient>> held;
    int refused = 0;
    for (int i = 0; i < 7; ++i) {
        auto client = std::make_unique<ControlClient>(port);
        if (auto reply = client->read(i < 4 ? 300ms : 5000ms)) {
            EXPECT_EQ(*reply, (nlohmann::json{{"type", "error"}, {"code", "busy"}, {"message", perAddress}}));
            EXPECT_TRUE(client->closedWithin(5s));
            ++refused;
        } else {
            held.push_back(std::move(client));
        }
    }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(held.size(), 4u);
    EXPECT_TRUE(
        logContains("Conexão de controle de 127.0.0.1 recusada: limite de 4 sessões por endereço atingido "
                    "(2 recusas)"));
    // A keepalive now and then would keep them forever; the others are served all the same.
    for (auto& client : held) client->send({{"type", "keepalive"}});
    EXPECT_TRUE(welcomedWithinASecond(port, address(127, 0, 0, 2)));
    // That client has gone, but the probe may not have seen it yet; until it
    // has, its session still counts towards the probe-wide cap.
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 4; }, 5s));

    // At the probe-wide cap, a newcomer from another address takes the place
    // of the oldest session of an address that holds the most and has run
    // no test; that one is told why.
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<ControlClient>(port, address(127, 0, 0, 3)));
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 8; }, 5s));
    ControlClient late(port, address(127, 0, 0, 4));
    ASSERT_TRUE(late.hello("recém-chegado"));
    auto reply = held[0]->read(5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (nlohmann::json{{"type", "error"},
                                      {"code", "busy"},
                                      {"message",
                                       "O Kestrava Probe já atende 8 sessões de controle, o limite dele. "
                                       "Tente de novo em instantes."}}));
    EXPECT_TRUE(held[0]->closedWithin(5s));
    // The others are untouched.
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_TRUE(answersInfo(*held[i])) << i;
    EXPECT_TRUE(answersInfo(late));
}

TEST_F(HostileClientTest, AtTheSessionLimitOnlySessionsThatRanNoTestMakeRoomAndOnlyForALighterAddress) {
    auto c = configuration();
    c.maxControlSessions = 4;
    c.limits.controlSessionsPerAddress = 4;
    startServer(c);
    const nlohmann::json full{{"type", "error"},
                              {"code", "busy"},
                              {"message",
                               "O Kestrava Probe já atende 4 sessões de controle, o limite dele. "
                               "Tente de novo em instantes."}};
    // The oldest session runs a short test; three more only say hello.
    ControlClient tested(port, address(127, 0, 0, 3));
    const auto token = tested.hello("com teste");
    ASSERT_TRUE(token);
    tested.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 1}});
    ASSERT_TRUE(tested.readType("ready"));
    {
        DataClient data(port, *token, DataDirection::download, 0);
        std::thread reader([&] {
            std::vector<std::uint8_t> buffer(64 * 1024);
            while (::recv(data.fd(), buffer.data(), buffer.size(), 0) > 0) {}
        });
        ASSERT_TRUE(tested.readType("result", 20s));
        reader.join();
    }
    std::vector<std::unique_ptr<ControlClient>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<ControlClient>(port, address(127, 0, 0, 3)));
        ASSERT_TRUE(idle.back()->hello("sem teste"));
    }
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 4; }, 5s));

    // Each newcomer from another address takes the place of the oldest idle one.
    std::vector<std::unique_ptr<ControlClient>> newcomers;
    for (int i = 0; i < 3; ++i) {
        newcomers.push_back(std::make_unique<ControlClient>(port, address(127, 0, 0, 4 + i)));
        ASSERT_TRUE(newcomers.back()->hello("recém-chegado")) << i;
        auto reply = idle[static_cast<std::size_t>(i)]->read(5s);
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(*reply, full);
        EXPECT_TRUE(idle[static_cast<std::size_t>(i)]->closedWithin(5s)) << i;
    }
    // Now the address of the tested session holds no more than any other:
    // its newcomer is refused, and the session that ran a test stays.
    ControlClient again(port, address(127, 0, 0, 3));
    auto reply = again.read(5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, full);
    EXPECT_TRUE(answersInfo(tested));
    for (auto& newcomer : newcomers) EXPECT_TRUE(answersInfo(*newcomer));
    EXPECT_TRUE(
        logContains("Sessão de controle de 127.0.0.3 encerrada para dar lugar a 127.0.0.4: limite de 4 "
                    "sessões atingido"));
}

TEST_F(HostileClientTest, SilentConnectionsFromFortyAddressesDoNotShutOutAnotherAddress) {
    auto c = configuration();
    c.timeouts.preamble = 60;  // the silent ones would hold their places for the whole test
    startServer(c);
    ASSERT_TRUE(ControlClient(port, address(127, 0, 0, 3)).hello("aquece a descrição"));

    // 40 addresses × 64: more than the 1,024 pending places, no address over its share.
    constexpr int addresses = 40, each = 64;
    auto source = [](int n) { return address(127, 0, 20 + n / 200, 1 + n % 200); };
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < addresses * each; ++i) {
        silent.push_back(std::make_unique<RawConnection>(port, source(i % addresses)));
        ASSERT_TRUE(silent.back()->connected()) << i;
    }
    // The flood goes on: every silent connection the probe closes is opened again.
    std::atomic<bool> done{false};
    std::thread refill([&] {
        while (!done) {
            for (std::size_t i = 0; i < silent.size() && !done; ++i)
                if (closedNow(silent[i]->fd()))
                    silent[i] = std::make_unique<RawConnection>(port, source(static_cast<int>(i) % addresses));
            std::this_thread::sleep_for(20ms);
        }
    });
    int served = 0;
    for (int round = 0; round < 10; ++round)
        if (welcomedWithinASecond(port, address(127, 0, 9, 1 + round))) ++served;
    done = true;
    refill.join();
    EXPECT_EQ(served, 10);
    EXPECT_TRUE(logContains("fechada para dar lugar a outro endereço: muitas conexões pendentes"));
}

TEST_F(HostileClientTest, AFullPendingTableClosesTheOldestOfTheBusiestAddressAndNeverAClientThatFinishedItsPreamble) {
    auto c = configuration();
    c.timeouts.preamble = 60;
    c.limits.pendingPreambles = 64;
    c.limits.pendingPreamblesPerAddress = 64;
    startServer(c);
    ASSERT_TRUE(ControlClient(port, address(127, 0, 0, 9)).hello("aquece a descrição"));

    std::vector<std::unique_ptr<RawConnection>> busiest, other;
    for (int i = 0; i < 40; ++i) {
        busiest.push_back(std::make_unique<RawConnection>(port, address(127, 0, 0, 2)));
        ASSERT_TRUE(busiest.back()->connected());
        if (i < 2) busiest.back()->write("KVTP/", 5);  // half a preamble
    }
    for (int i = 0; i < 24; ++i) {
        other.push_back(std::make_unique<RawConnection>(port, address(127, 0, 0, 3)));
        ASSERT_TRUE(other.back()->connected());
    }
    auto openCount = [](const std::vector<std::unique_ptr<RawConnection>>& sockets, std::size_t from) {
        int open = 0;
        for (std::size_t i = from; i < sockets.size(); ++i)
            if (!closedNow(sockets[i]->fd())) ++open;
        return open;
    };
    // The table is full: a newcomer from a third address takes the place of
    // the busiest address's oldest connection.
    ControlClient newcomer(port, address(127, 0, 0, 4));
    ASSERT_TRUE(newcomer.hello("recém-chegado"));
    EXPECT_TRUE(busiest[0]->closedWithin(5s));
    EXPECT_EQ(openCount(busiest, 1), 39);
    EXPECT_EQ(openCount(other, 0), 24);

    // The next oldest finishes its preamble and is served.
    ASSERT_TRUE(busiest[1]->write("1\r\nC", 4));
    const std::string hello = R"({"type":"hello","protocol":1,"client":"terminou a tempo"})";
    std::vector<std::uint8_t> frame = header(static_cast<std::uint32_t>(hello.size()));
    frame.insert(frame.end(), hello.begin(), hello.end());
    ASSERT_TRUE(busiest[1]->write(frame));
    auto length = busiest[1]->readExactly(4, 5s);
    ASSERT_TRUE(length);
    auto body = busiest[1]->readExactly((std::uint32_t{(*length)[2]} << 8) | (*length)[3], 5s);
    ASSERT_TRUE(body);
    EXPECT_EQ(nlohmann::json::parse(body->begin(), body->end())["type"], "welcome");

    // Two newcomers refill the table, the third closes the next oldest pending one.
    std::vector<std::unique_ptr<RawConnection>> third;
    for (int i = 0; i < 3; ++i) third.push_back(std::make_unique<RawConnection>(port, address(127, 0, 0, 5)));
    EXPECT_TRUE(busiest[2]->closedWithin(5s));
    EXPECT_EQ(openCount(busiest, 3), 37);
    EXPECT_EQ(openCount(other, 0), 24);
    EXPECT_EQ(openCount(third, 0), 3);
    EXPECT_FALSE(closedNow(busiest[1]->fd()));
    EXPECT_TRUE(answersInfo(newcomer));
}

TEST_F(HostileClientTest, ASessionWhoseThreadsCannotStartIsToldWhyAndLogged) {
    startServer();
    struct Lifted {
        ~Lifted() { ThreadTracker::refuseStarts("", 0); }
    } lifted;
    const nlohmann::json refused{{"type", "error"},
                                 {"code", "busy"},
                                 {"message",
                                  "O Kestrava Probe não conseguiu abrir a sessão agora: o sistema recusou uma nova "
                                  "thread. Tente de novo em instantes."}};
    // The session's own thread, then its reader's.
    for (const std::string name : {"Kestrava.probe.conn", "Kestrava.probe.control"}) {
        ThreadTracker::refuseStarts(name, EAGAIN);
        ControlClient client(port);
        auto reply = client.read(5s);
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(*reply, refused) << name;
        EXPECT_TRUE(client.closedWithin(5s)) << name;
        EXPECT_TRUE(logContains(
            "[aviso] Sessão de controle de 127.0.0.1 não iniciada: Não foi possível criar a thread " + name + ": "))
            << name;
    }
    ThreadTracker::refuseStarts("", 0);
    ControlClient client(port);
    EXPECT_TRUE(client.hello("depois"));
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 1; }, 5s));
}

TEST_F(HostileClientTest, AClientToldBusyAgainAndAgainLeavesOneLineAndItsCount) {
    startServer();
    ControlClient holder(port, address(127, 0, 0, 2));
    ASSERT_TRUE(holder.hello("com o teste"));
    holder.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 30}});
    ASSERT_TRUE(holder.readType("ready"));
    const std::string line = "App em 127.0.0.3 recebeu \"ocupado\" (teste em andamento com 127.0.0.2)";
    for (int i = 0; i < 200; ++i) {
        ControlClient client(port, address(127, 0, 0, 3));
        client.send({{"type", "hello"}, {"protocol", 1}, {"client", "insistente"}});
        auto reply = client.read(5s);
        ASSERT_TRUE(reply) << i;
        ASSERT_EQ((*reply)["type"], "busy") << i;
    }
    // A client may read its "busy" before its session has logged it: wait
    // for the sessions to end, so every one of the 200 is counted.
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 1; }, 10s));
    ASSERT_TRUE(logContains(line));
    EXPECT_EQ(occurrences(logText(), line), 1u);
    // The start-up lines are still there, and the count comes with the window's end (or the close).
    EXPECT_NE(logText().find("ouvindo em TCP e UDP"), std::string::npos);
    logger->close();
    EXPECT_NE(logText().find(line + " … e mais 199 vezes em 10 s\n"), std::string::npos) << logText();
}

TEST_F(HostileClientTest, FiveThousandUDPSourcesGetNoMoreThanTheLimitersAllowance) {
    auto c = configuration();
    c.limits.udpLimiterSources = 64;
    c.udpBufferBytes = 4 * 1024 * 1024;
    startServer(c);
    const std::uint8_t request[] = {'K', 'V', 'Q', 'D', 1};
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(port);
    probe.sin_addr.s_addr = htonl(address(127, 0, 0, 1));

    auto sendFrom = [&](std::uint32_t source) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(source);
        const bool sent = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                          ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&probe), sizeof probe) ==
                              static_cast<ssize_t>(sizeof request);
        ::close(fd);
        return sent;
    };
    // One discovery each from 127.1.0.0 on, a hundred at a time; forged
    // sources would not read the answers either.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(sendFrom(address(127, 1, i / 256, i % 256))) << i;
        if (i % 100 == 99) std::this_thread::sleep_for(2ms);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t answered = 0;
    // The counter is published once a second: wait until it settles.
    for (int quiet = 0; quiet < 3;) {
        std::this_thread::sleep_for(500ms);
        const std::uint64_t now = server->status().discoveriesAnswered;
        quiet = now == answered ? quiet + 1 : 0;
        answered = now;
    }
    // The 64 sources in the table once each (their buckets go idle after 2 s,
    // so at most once more per 2 s of sending), and one shared burst of 10
    // refilled at 5 a second for the newcomers.
    const double allowance = 64.0 * (1 + seconds / 2) + 10 + 5 * seconds;
    EXPECT_GE(answered, 64u);
    EXPECT_LE(static_cast<double>(answered), allowance) << seconds << " s";
}

TEST_F(HostileClientTest, NoReplyGrowsWithTheClientsTextAndNoFrameOverTheLimitGoesOut) {
    startServer();
    ControlClient client(port);
    struct Case {
        std::string body;
        std::string message;
    };
    const std::string x40(40, 'x');
    const Case cases[] = {
        {R"({"type":")" + std::string(65'500, 'x') + R"("})", "Tipo de mensagem desconhecido: \"" + x40 + "…\"."},
        // Escaped on the way out, each of these would take six bytes.
        {R"({"type":")" +
             [] {
                 std::string out;
                 for (int i = 0; i < 10'000; ++i) out += "\\u0001";
                 return out;
             }() +
             R"("})",
         "Tipo de mensagem desconhecido: \"" + std::string(40, '\x01') + "…\"."},
        {R"({"type":"tcp","direction":")" + std::string(65'400, 'x') + R"(","streams":1,"duration":1})",
         "direction \"" + x40 + "…\" inválida (use download, upload ou bidir)."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(client.sendFrame(c.body));
        auto length = client.readExactly(4, 15s);
        ASSERT_TRUE(length);
        const std::uint32_t size = (std::uint32_t{(*length)[0]} << 24) | (std::uint32_t{(*length)[1]} << 16) |
                                   (std::uint32_t{(*length)[2]} << 8) | (*length)[3];
        EXPECT_LT(size, 400u);
        auto reply = client.readExactly(size, 15s);
        ASSERT_TRUE(reply);
        const auto json = nlohmann::json::parse(reply->begin(), reply->end());
        EXPECT_EQ(json["message"], c.message);
    }
}
