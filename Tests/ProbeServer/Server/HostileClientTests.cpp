// Clients that misbehave on purpose: a name that tries to forge log lines,
// bad frames, idle sockets by the thousand and floods of control sessions.
// Each gets its answer and none of them keeps the server from serving others.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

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
        {"an empty frame", header(0), "invalid", "Mensagem de 0 bytes: o limite é 64 KiB (e não pode ser vazia).", true},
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
    for (int i = 0; i < 1000; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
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
    for (int i = 0; i < 1200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // The pending table is full: the connections past it are closed at once,
    // without waiting for any deadline.
    EXPECT_TRUE(logContains("Conexão de 127.0.0.1 recusada: muitas conexões pendentes", 10s));
    // Nobody closes the idle sockets on the client side: the preamble
    // deadline frees the table and a new client gets its welcome.
    ASSERT_TRUE(eventually([&] {
        ControlClient client(port);
        return client.hello("depois do prazo").has_value();
    }, 20s));
    EXPECT_TRUE(logContains("Preâmbulo de 127.0.0.1 não chegou em 5 s: conexão fechada"));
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
    ASSERT_TRUE(eventually([&] {
        ControlClient later(port);
        return later.hello("depois da enxurrada").has_value();
    }, 10s));
    ASSERT_TRUE(eventually([&] { return server->status().sessions == 1; }, 10s));
    std::this_thread::sleep_for(100ms);
    { auto clients = flood(9); }
    EXPECT_TRUE(eventually([&] { return occurrences(logText(), line + "1 recusa)") == 2; }));
    ASSERT_TRUE(answersInfo(existing));
}
