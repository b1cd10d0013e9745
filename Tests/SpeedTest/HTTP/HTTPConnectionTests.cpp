#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/HTTP/TestServer.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"
#include "SpeedTest/Transfer/UploadPayload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace kestrava {
namespace {

using testing::TestServer;
using testing::TestStream;
using Clock = std::chrono::steady_clock;
using Kind = NetworkFailure::Kind;

HTTPConnection::Options quickOptions() {
    HTTPConnection::Options options;
    options.noDelay = true;
    options.connectTimeout = 5;
    options.stallTimeout = 10;
    options.requestTimeout = 60;
    return options;
}

std::unique_ptr<HTTPConnection> connected(const TestServer& server, HTTPConnection::Options options = quickOptions()) {
    auto connection = std::make_unique<HTTPConnection>(HTTPEndpoint{"127.0.0.1", server.port(), false, false},
                                                       NetworkRoute{}, options);
    connection->connect();
    return connection;
}

HTTPRequest get(std::string target = "/") { return {"GET", std::move(target), {}, 0}; }

// Runs the call and returns the NetworkFailure it throws.
template <typename Call>
NetworkFailure failureOf(Call&& call) {
    try {
        call();
    } catch (const NetworkFailure& failure) {
        return failure;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other error: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no failure";
    return NetworkFailure::other("none");
}

// Answers each request head with the same response until the client goes.
TestServer::Handler answering(std::string response) {
    return [response](TestStream& stream) {
        while (auto head = stream.readHead()) {
            if (auto length = TestStream::contentLength(*head)) stream.readBody(*length);
            if (!stream.write(response)) return;
        }
    };
}

TEST(HTTPConnectionTests, KeepAliveReusesOneConnection) {
    std::vector<std::string> heads;
    std::mutex mutex;
    TestServer server([&](TestStream& stream) {
        while (auto head = stream.readHead()) {
            {
                std::lock_guard lock(mutex);
                heads.push_back(*head);
            }
            stream.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    auto connection = connected(server);
    EXPECT_TRUE(connection->isReusable());
    for (int i = 0; i < 3; ++i) {
        const auto response = connection->perform(get("/upload?n=0." + std::to_string(i)), nullptr, nullptr, 100);
        EXPECT_EQ(response.head.status, 200);
        EXPECT_EQ(response.text(), "ok");
        EXPECT_TRUE(response.reusable);
        ASSERT_TRUE(response.firstByteAt);
        EXPECT_LE(response.sentAt, *response.firstByteAt);
        EXPECT_LE(*response.firstByteAt, response.completedAt);
        EXPECT_TRUE(connection->isReusable());
    }
    EXPECT_EQ(server.connections(), 1);
    std::lock_guard lock(mutex);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[2], "GET /upload?n=0.2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                            "\r\nUser-Agent: Kestrava/1.0 (Linux)\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                            "Connection: keep-alive\r\n\r\n");
}

TEST(HTTPConnectionTests, ChunkedBodyInAwkwardPieces) {
    TestServer server([](TestStream& stream) {
        if (!stream.readHead()) return;
        for (const char* piece : {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "\r\n4;a=b\r", "\nWiki\r\n",
                                  "5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0", "\r\nX-Sum: 1\r\n", "\r\n"}) {
            stream.write(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stream.waitForClose(std::chrono::seconds(10));
    });
    auto connection = connected(server);
    ByteCounter download;
    const auto response = connection->perform(get(), &download, nullptr, 1000);
    EXPECT_EQ(response.text(), "Wikipedia in\r\n\r\nchunks.");
    EXPECT_EQ(response.bodyBytes, 23);
    EXPECT_EQ(download.value(), 23u);
    EXPECT_TRUE(response.reusable);
}

TEST(HTTPConnectionTests, InterimContinueThenFinalResponseInOneBlock) {
    TestServer server(answering("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    auto connection = connected(server);
    const auto response = connection->perform(HTTPRequest::post("/upload", 1000), nullptr, nullptr, 100);
    EXPECT_EQ(response.head.status, 200);
    EXPECT_EQ(response.text(), "hello");
    EXPECT_EQ(response.bodyBytesSent, 1000);
    EXPECT_TRUE(response.reusable);
}

TEST(HTTPConnectionTests, LargeDownloadIsCountedWithoutBeingCollected) {
    constexpr std::int64_t size = 10'000'000;
    TestServer server([](TestStream& stream) {
        if (!stream.readHead()) return;
        stream.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
        const std::string block(1 << 16, 'x');
        for (std::int64_t sent = 0; sent < size; sent += static_cast<std::int64_t>(block.size()))
            if (!stream.write(std::string_view(block).substr(
                    0, static_cast<std::size_t>(std::min<std::int64_t>(size - sent, block.size())))))
                return;
        stream.waitForClose(std::chrono::seconds(10));
    });
    auto connection = connected(server);
    ByteCounter download;
    int firstBytes = 0;
    const auto response = connection->perform(get("/downloading"), &download, nullptr, 0, [&] { ++firstBytes; });
    EXPECT_EQ(response.bodyBytes, size);
    EXPECT_EQ(download.value(), static_cast<std::uint64_t>(size));
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(firstBytes, 1);
    EXPECT_TRUE(response.reusable);
}

// Reads a body and checks it against the upload block pattern.
struct UploadCheck {
    std::atomic<std::int64_t> received{0};
    std::atomic<bool> intact{true};

    void piece(const std::uint8_t* data, std::size_t size, std::int64_t offset) {
        const auto block = UploadPayload::block();
        for (std::size_t i = 0; i < size;) {
            const auto at = static_cast<std::size_t>((offset + static_cast<std::int64_t>(i)) %
                                                     static_cast<std::int64_t>(block.size()));
            const std::size_t run = std::min(size - i, block.size() - at);
            if (std::memcmp(data + i, block.data() + at, run) != 0) intact = false;
            i += run;
        }
        received += static_cast<std::int64_t>(size);
    }
};

TEST(HTTPConnectionTests, LargeUploadArrivesIntact) {
    constexpr std::int64_t size = 30 * 1024 * 1024 + 12'345;  // whole blocks and a prefix of one
    UploadCheck check;
    TestServer server([&](TestStream& stream) {
        while (auto head = stream.readHead()) {
            const auto length = TestStream::contentLength(*head).value_or(0);
            if (!stream.readBody(length,
                                 [&](const std::uint8_t* d, std::size_t n, std::int64_t at) { check.piece(d, n, at); }))
                return;
            stream.write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        }
    });
    auto connection = connected(server);
    ByteCounter upload, download;
    const auto response = connection->perform(HTTPRequest::post("/upload", size), &download, &upload, 0);
    EXPECT_EQ(response.head.status, 200);
    EXPECT_EQ(response.bodyBytesSent, size);
    EXPECT_EQ(upload.value(), static_cast<std::uint64_t>(size));
    EXPECT_EQ(download.value(), 0u);
    EXPECT_EQ(check.received.load(), size);
    EXPECT_TRUE(check.intact.load());
    EXPECT_TRUE(response.reusable);
}

// Nothing on the path can compress an upload: every byte value is about as
// common in each quarter of the block as chance makes it, and no 8-byte word
// comes back.
TEST(HTTPConnectionTests, TheUploadBlockIsRandomThroughout) {
    const auto block = UploadPayload::block();
    EXPECT_EQ(UploadPayload::block().data(), block.data());
    const std::size_t quarter = block.size() / 4;
    for (std::size_t part = 0; part < 4; ++part) {
        std::array<int, 256> counts{};
        for (std::size_t i = part * quarter; i < (part + 1) * quarter; ++i) ++counts[block[i]];
        const auto [least, most] = std::minmax_element(counts.begin(), counts.end());
        EXPECT_GT(*least, 150) << "quarter " << part;  // 256 expected of each
        EXPECT_LT(*most, 380) << "quarter " << part;
    }
    std::set<std::uint64_t> words;
    for (std::size_t i = 0; i < block.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, block.data() + i, sizeof word);
        words.insert(word);
    }
    EXPECT_EQ(words.size(), block.size() / 8);
}

TEST(HTTPConnectionTests, ErrorStatusDuringAnUploadEndsTheExchangeAtOnce) {
    constexpr std::int64_t size = 30 * 1024 * 1024;
    TestServer server([](TestStream& stream) {
        if (!stream.readHead()) return;
        stream.write("HTTP/1.1 413 Request Entity Too Large\r\nContent-Length: 0\r\n\r\n");
        // The body is never read: only the client's end of the exchange frees it.
        stream.waitForClose(std::chrono::seconds(20));
    });
    auto connection = connected(server);
    const auto started = Clock::now();
    const auto response = connection->perform(HTTPRequest::post("/upload", size), nullptr, nullptr, 0);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(response.head.status, 413);
    EXPECT_LT(response.bodyBytesSent, size);
    EXPECT_FALSE(response.reusable);
    EXPECT_FALSE(connection->isReusable());
    EXPECT_EQ(failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); }).kind, Kind::closed);
}

TEST(HTTPConnectionTests, EarlySuccessWaitsForTheWholeBody) {
    constexpr std::int64_t size = 8 * 1024 * 1024;
    UploadCheck check;
    TestServer server([&](TestStream& stream) {
        while (auto head = stream.readHead()) {
            stream.write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            const auto length = TestStream::contentLength(*head).value_or(0);
            if (!stream.readBody(length,
                                 [&](const std::uint8_t* d, std::size_t n, std::int64_t at) { check.piece(d, n, at); }))
                return;
        }
    });
    auto connection = connected(server);
    const auto response = connection->perform(HTTPRequest::post("/upload", size), nullptr, nullptr, 0);
    EXPECT_EQ(response.bodyBytesSent, size);
    EXPECT_TRUE(response.reusable);
    // The next exchange on the same connection finds the stream in step.
    EXPECT_EQ(connection->perform(HTTPRequest::post("/upload", 1000), nullptr, nullptr, 0).head.status, 200);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(check.intact.load());
}

TEST(HTTPConnectionTests, ClosingResponsesFinishTheConnection) {
    const char* responses[] = {
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.1 200 OK\r\n\r\nok",  // framed by the close itself
    };
    for (const char* text : responses) {
        SCOPED_TRACE(text);
        TestServer server([text](TestStream& stream) {
            if (!stream.readHead()) return;
            stream.write(text);
            stream.shutdownWrite();
            stream.waitForClose(std::chrono::seconds(10));
        });
        auto connection = connected(server);
        const auto response = connection->perform(get(), nullptr, nullptr, 10);
        EXPECT_EQ(response.text(), "ok");
        EXPECT_FALSE(response.reusable);
        EXPECT_FALSE(connection->isReusable());
        const auto later = failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); });
        EXPECT_EQ(later.kind, Kind::closed);
        EXPECT_STREQ(later.what(), "O servidor encerrou a conexão.");
        EXPECT_EQ(failureOf([&] { connection->connect(); }).kind, Kind::closed);
    }
}

TEST(HTTPConnectionTests, BrokenResponsesFailTheExchange) {
    struct Case {
        const char* response;
        const char* text;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", "O servidor encerrou a conexão."},
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "Resposta HTTP inválida: Content-Length inválido."},
        {"SSH-2.0-OpenSSH_9.2\r\n\r\n", "Resposta HTTP inválida: linha de estado inválida (SSH-2.0-OpenSSH_9.2)."},
        {"", "O servidor encerrou a conexão."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        TestServer server([&](TestStream& stream) {
            if (!stream.readHead()) return;
            stream.write(c.response);
            stream.shutdownWrite();
            stream.waitForClose(std::chrono::seconds(10));
        });
        auto connection = connected(server);
        const auto failure = failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); });
        EXPECT_STREQ(failure.what(), c.text);
        // A failed exchange ends the connection; every later call repeats the failure.
        EXPECT_EQ(failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); }), failure);
    }
}

TEST(HTTPConnectionTests, BytesAfterAResponseStartTheNextOne) {
    TestServer server([](TestStream& stream) {
        if (!stream.readHead()) return;
        stream.write(
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirstHTTP/1.1 201 Created\r\nContent-Length: 6\r\n\r\nsecond");
        stream.waitForClose(std::chrono::seconds(10));
    });
    auto connection = connected(server);
    EXPECT_EQ(connection->perform(get(), nullptr, nullptr, 10).text(), "first");
    const auto second = connection->perform(get(), nullptr, nullptr, 10);
    EXPECT_EQ(second.head.status, 201);
    EXPECT_EQ(second.text(), "second");
}

TEST(HTTPConnectionTests, StalledServerFailsAfterTheStallTime) {
    TestServer server([](TestStream& stream) {
        if (!stream.readHead()) return;
        stream.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nsome");
        stream.waitForClose(std::chrono::seconds(20));
    });
    auto options = quickOptions();
    options.stallTimeout = 1.4;  // reported rounded: 1 s
    auto connection = connected(server, options);
    const auto started = Clock::now();
    const auto failure = failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); });
    const auto elapsed = Clock::now() - started;
    EXPECT_EQ(failure, NetworkFailure::stalled(1));
    EXPECT_STREQ(failure.what(), "A transferência parou por mais de 1 s.");
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
    EXPECT_LT(elapsed, std::chrono::seconds(8));
}

TEST(HTTPConnectionTests, TransferThatKeepsMovingStillEndsAtTheRequestTimeout) {
    TestServer server([](TestStream& stream) {
        if (!stream.readHead()) return;
        stream.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 200 && stream.write("x"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    auto options = quickOptions();
    options.stallTimeout = 1;
    options.requestTimeout = 1.5;
    auto connection = connected(server, options);
    const auto started = Clock::now();
    const auto failure = failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); });
    EXPECT_EQ(failure, NetworkFailure::requestTimeout());
    EXPECT_STREQ(failure.what(), "O pedido demorou demais.");
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(1500));
}

TEST(HTTPConnectionTests, StopRequestEndsAnExchangeMidway) {
    std::promise<void> bodyStarted;
    TestServer server([&](TestStream& stream) {
        if (!stream.readHead()) return;
        stream.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nstart");
        stream.waitForClose(std::chrono::seconds(20));
    });
    auto connection = connected(server);
    std::stop_source stop;
    std::thread stopper;
    const auto started = Clock::now();
    bool cancelled = false;
    try {
        connection->perform(
            get(), nullptr, nullptr, 0,
            [&] {
                stopper = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    stop.request_stop();
                });
            },
            stop.get_token());
    } catch (const CancellationError&) {
        cancelled = true;
    }
    stopper.join();
    EXPECT_TRUE(cancelled);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(connection->isReusable());
    EXPECT_THROW(connection->perform(get(), nullptr, nullptr, 0), CancellationError);
}

TEST(HTTPConnectionTests, CancelFromAnotherThreadEndsAConnect) {
    // A listener whose queue is full never completes another handshake.
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<UniqueFd> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        (void)::connect(fillers.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint16_t port = ntohs(address.sin_port);
    const std::string label = "127.0.0.1:" + std::to_string(port);

    auto options = quickOptions();
    options.connectTimeout = 0.2;  // whole seconds: 1
    HTTPConnection timing(HTTPEndpoint{"127.0.0.1", port, false, false}, NetworkRoute{}, options);
    const auto started = Clock::now();
    const auto failure = failureOf([&] { timing.connect(); });
    EXPECT_EQ(failure, NetworkFailure::timeout(label));
    EXPECT_EQ(failure.what(), label + " não respondeu a tempo.");
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(950));

    options.connectTimeout = 30;
    HTTPConnection cancelled(HTTPEndpoint{"127.0.0.1", port, false, false}, NetworkRoute{}, options);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelled.cancel();
    });
    const auto before = Clock::now();
    EXPECT_THROW(cancelled.connect(), CancellationError);
    canceller.join();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
    EXPECT_THROW(cancelled.connect(), CancellationError);
}

TEST(HTTPConnectionTests, CallsOutOfTurn) {
    TestServer server(answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    HTTPConnection connection(HTTPEndpoint{"127.0.0.1", server.port(), false, false}, NetworkRoute{}, quickOptions());
    EXPECT_FALSE(connection.isReusable());
    const auto early = failureOf([&] { connection.perform(get(), nullptr, nullptr, 0); });
    EXPECT_EQ(early.kind, Kind::notConnected);
    EXPECT_STREQ(early.what(), "Conexão não estabelecida.");
    connection.connect();
    connection.connect();  // already ready
    EXPECT_EQ(connection.perform(get(), nullptr, nullptr, 0).head.status, 200);

    // A head that would smuggle a line is refused before anything is sent,
    // and the connection carries on.
    const HTTPRequest injected{"GET", "/", {{"X-Token", "a\r\nX-Evil: 1"}}, 0};
    const auto refused = failureOf([&] { connection.perform(injected, nullptr, nullptr, 0); });
    EXPECT_STREQ(refused.what(), "Pedido HTTP recusado: caractere não permitido em cabeçalho X-Token.");
    EXPECT_TRUE(connection.isReusable());
    EXPECT_EQ(connection.perform(get(), nullptr, nullptr, 0).head.status, 200);
}

TEST(HTTPConnectionTests, ConcurrentExchangeIsBusy) {
    std::promise<void> arrived, release;
    auto released = release.get_future().share();
    TestServer server([&arrived, released](TestStream& stream) {
        if (!stream.readHead()) return;
        arrived.set_value();
        released.wait_for(std::chrono::seconds(10));
        stream.write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        stream.waitForClose(std::chrono::seconds(10));
    });
    auto connection = connected(server);
    auto first = std::async(std::launch::async, [&] { return connection->perform(get(), nullptr, nullptr, 0); });
    // The first exchange owns the connection until the server answers.
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto busy = failureOf([&] { connection->perform(get(), nullptr, nullptr, 0); });
    EXPECT_EQ(busy.kind, Kind::busy);
    EXPECT_STREQ(busy.what(), "Conexão ocupada.");
    EXPECT_FALSE(connection->isReusable());
    release.set_value();
    EXPECT_EQ(first.get().head.status, 200);
    EXPECT_TRUE(connection->isReusable());
}

TEST(HTTPConnectionTests, NothingListening) {
    // A port just released by a listener of our own is closed.
    std::uint16_t port;
    {
        TestServer server(answering(""));
        port = server.port();
    }
    HTTPConnection connection(HTTPEndpoint{"127.0.0.1", port, false, false}, NetworkRoute{}, quickOptions());
    const auto failure = failureOf([&] { connection.connect(); });
    EXPECT_EQ(failure.kind, Kind::refused);
    EXPECT_EQ(failure.what(), "127.0.0.1:" + std::to_string(port) + " recusou a conexão: nada escuta nessa porta.");
}

TEST(HTTPConnectionTests, RoutesTieConnectionsToTheirInterface) {
    TestServer server(answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    NetworkContext loopback;
    loopback.interfaceName = "lo";
    loopback.displayName = "Loopback";
    const auto route = NetworkRoute::resolve(loopback);
    ASSERT_TRUE(route.interface);
    EXPECT_FALSE(route.warning);
    HTTPConnection bound(HTTPEndpoint{"localhost", server.port(), false, false}, route, quickOptions());
    bound.connect();
    EXPECT_EQ(bound.perform(get(), nullptr, nullptr, 0).head.status, 200);

    // A type alone cannot be required here: such connections run unbound.
    NetworkRoute byType;
    byType.interfaceType = NetworkRoute::InterfaceType::wifi;
    byType.warning = "aviso";
    HTTPConnection unbound(HTTPEndpoint{"127.0.0.1", server.port(), false, false}, byType, quickOptions());
    unbound.connect();
    EXPECT_EQ(unbound.perform(get(), nullptr, nullptr, 0).head.status, 200);

    NetworkRoute vanished;
    vanished.interface = NWInterfaceResolver::Interface{"gone0", 999'999};
    HTTPConnection unbindable(HTTPEndpoint{"127.0.0.1", server.port(), false, false}, vanished, quickOptions());
    const auto failure = failureOf([&] { unbindable.connect(); });
    EXPECT_EQ(failure.kind, Kind::other);
    EXPECT_EQ(std::string(failure.what()).rfind("127.0.0.1:" + std::to_string(server.port()) + ": ", 0), 0u);
}

TEST(NetworkRouteTests, InterfaceNotFoundGivesTheTypeAndTheWarning) {
    struct Case {
        const char* name;
        InterfaceKind kind;
        NetworkRoute::InterfaceType type;
        const char* word;
    };
    const Case cases[] = {
        {"wlx-gone", InterfaceKind::wifi, NetworkRoute::InterfaceType::wifi, "Wi-Fi"},
        {"eth-gone", InterfaceKind::ethernet, NetworkRoute::InterfaceType::wiredEthernet, "cabeada"},
        {"tb-gone", InterfaceKind::thunderbolt, NetworkRoute::InterfaceType::wiredEthernet, "cabeada"},
        {"br-gone", InterfaceKind::bridge, NetworkRoute::InterfaceType::wiredEthernet, "cabeada"},
        {"tun-gone", InterfaceKind::vpn, NetworkRoute::InterfaceType::other, "do mesmo tipo"},
        {"x-gone", InterfaceKind::other, NetworkRoute::InterfaceType::other, "do mesmo tipo"},
        {"wwan-gone", InterfaceKind::cellular, NetworkRoute::InterfaceType::cellular, "celular"},
        {"lo-gone", InterfaceKind::ethernet, NetworkRoute::InterfaceType::loopback, "de loopback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkContext context;
        context.interfaceName = c.name;
        context.displayName = "Rede";
        context.kind = c.kind;
        const auto route = NetworkRoute::resolve(context);
        EXPECT_FALSE(route.interface);
        EXPECT_EQ(route.interfaceType, c.type);
        EXPECT_EQ(route.warning, std::string("Não foi possível prender o teste a Rede (") + c.name +
                                     "); as conexões saem por qualquer interface " + c.word + " ativa.");
    }
}

TEST(NetworkFailureTests, SystemErrorsByKind) {
    struct Case {
        int code;
        Kind kind;
    };
    for (const Case& c :
         {Case{EPIPE, Kind::closed}, Case{ECONNRESET, Kind::closed}, Case{ECONNABORTED, Kind::closed},
          Case{ENOTCONN, Kind::closed}, Case{ESHUTDOWN, Kind::closed}, Case{ENETUNREACH, Kind::unreachable},
          Case{EHOSTUNREACH, Kind::unreachable}, Case{EHOSTDOWN, Kind::unreachable}, Case{ENETDOWN, Kind::unreachable},
          Case{EADDRNOTAVAIL, Kind::unreachable}, Case{ETIMEDOUT, Kind::timeout}, Case{ECONNREFUSED, Kind::refused},
          Case{EMFILE, Kind::other}}) {
        SCOPED_TRACE(c.code);
        try {
            std::rethrow_exception(NetworkFailure::fromErrno(c.code, "h:1"));
        } catch (const NetworkFailure& failure) {
            EXPECT_EQ(failure.kind, c.kind);
        }
    }
    EXPECT_THROW(std::rethrow_exception(NetworkFailure::fromErrno(ECANCELED, "h:1")), CancellationError);
    EXPECT_STREQ(NetworkFailure::unreachable("h:1").what(), "h:1 está inalcançável por esta interface.");
    EXPECT_STREQ(NetworkFailure::dns("h:1").what(), "Não foi possível resolver o nome h:1 (DNS).");
    EXPECT_STREQ(NetworkFailure::tls("x").what(), "Falha na conexão segura (TLS): x.");
    try {
        std::rethrow_exception(NetworkFailure::fromErrno(EMFILE, "h:1"));
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "h:1: o processo esgotou seus descritores de arquivo");
    }
    try {
        std::rethrow_exception(NetworkFailure::fromErrno(EBADF, "h:1"));
    } catch (const NetworkFailure& failure) {
        // A code without a Portuguese text keeps the system's and its number.
        EXPECT_EQ(std::string(failure.what()), "h:1: " + std::string(std::strerror(EBADF)) + " (9)");
    }
}

}  // namespace
}  // namespace kestrava
