#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/HTTP/TestServer.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kestrava {
namespace {

using testing::TestServer;
using testing::TestStream;
using Security = TestServer::Security;

// Made before any test runs, so that the client's store is the test authority.
[[maybe_unused]] const auto& certificates = testing::TestCertificates::shared();

HTTPConnection::Options options() {
    HTTPConnection::Options o;
    o.connectTimeout = 5;
    o.stallTimeout = 10;
    return o;
}

TestServer::Handler serving() {
    return [](TestStream& stream) {
        while (auto head = stream.readHead()) {
            const auto length = TestStream::contentLength(*head).value_or(0);
            if (!stream.readBody(length)) return;
            const bool download = head->starts_with("GET /downloading");
            const std::string body = download ? std::string(1 << 20, 'd') : "ok";
            if (!stream.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body))
                return;
        }
    };
}

std::string tlsFailure(HTTPConnection& connection) {
    try {
        connection.connect();
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.kind, NetworkFailure::Kind::tls) << failure.what();
        return failure.what();
    }
    ADD_FAILURE() << "connected";
    return {};
}

TEST(TLSConnectionTests, CertificateCheckedAgainstTheStoreAndTheName) {
    TestServer server(serving(), Security::trustedCertificate);
    HTTPConnection connection(HTTPEndpoint{"localhost", server.port(), true, false}, NetworkRoute{}, options());
    connection.connect();

    ByteCounter download, upload;
    const auto got = connection.perform({"GET", "/downloading", {}, 0}, &download, nullptr, 0);
    // Asked after an answer: the server's side of the handshake ends after the client's.
    EXPECT_EQ(server.lastProtocol(), "http/1.1");
    EXPECT_EQ(server.lastServerName(), "localhost");
    EXPECT_EQ(got.bodyBytes, 1 << 20);
    EXPECT_EQ(download.value(), 1u << 20);
    EXPECT_TRUE(got.reusable);
    const auto sent = connection.perform(HTTPRequest::post("/upload", 3 << 20), nullptr, &upload, 10);
    EXPECT_EQ(sent.text(), "ok");
    EXPECT_EQ(upload.value(), 3u << 20);
    EXPECT_TRUE(sent.reusable);
    EXPECT_EQ(server.connections(), 1);
}

TEST(TLSConnectionTests, CertificateForAnotherNameIsRefused) {
    TestServer server(serving(), Security::trustedCertificate);
    // The certificate names "localhost" only, not the address.
    HTTPConnection connection(HTTPEndpoint{"127.0.0.1", server.port(), true, false}, NetworkRoute{}, options());
    const std::string text = tlsFailure(connection);
    EXPECT_EQ(text, "Falha na conexão segura (TLS): o certificado não vale para este endereço IP.");
}

TEST(TLSConnectionTests, OwnCertificateNeedsTrustAny) {
    TestServer server(serving(), Security::selfSignedCertificate);
    HTTPConnection checked(HTTPEndpoint{"localhost", server.port(), true, false}, NetworkRoute{}, options());
    EXPECT_EQ(tlsFailure(checked), "Falha na conexão segura (TLS): certificado autoassinado.");

    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        HTTPConnection trusting(HTTPEndpoint{host, server.port(), true, true}, NetworkRoute{}, options());
        trusting.connect();
        EXPECT_EQ(trusting.perform({"GET", "/upload", {}, 0}, nullptr, nullptr, 10).text(), "ok");
        // SNI carries names, never addresses.
        EXPECT_EQ(server.lastServerName(), host == std::string("localhost") ? "localhost" : "");
    }
}

TEST(TLSConnectionTests, ErrorStatusThenResetDuringAnUpload) {
    for (const Security security : {Security::plain, Security::trustedCertificate}) {
        SCOPED_TRACE(security == Security::plain ? "plain" : "TLS");
        TestServer server(
            [](TestStream& stream) {
                if (!stream.readHead()) return;
                stream.write("HTTP/1.1 413 Request Entity Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                stream.resetWhenDone();
            },
            security);
        HTTPConnection connection(HTTPEndpoint{"localhost", server.port(), security != Security::plain, false},
                                  NetworkRoute{}, options());
        connection.connect();
        const auto response = connection.perform(HTTPRequest::post("/upload", 30 << 20), nullptr, nullptr, 0);
        EXPECT_EQ(response.head.status, 413);
        EXPECT_LT(response.bodyBytesSent, 30 << 20);
        EXPECT_FALSE(response.reusable);
    }
}

TEST(TLSConnectionTests, PlainServerOnATLSEndpoint) {
    TestServer server([](TestStream& stream) {
        stream.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    HTTPConnection connection(HTTPEndpoint{"127.0.0.1", server.port(), true, true}, NetworkRoute{}, options());
    try {
        connection.connect();
        ADD_FAILURE() << "connected";
    } catch (const NetworkFailure& failure) {
        // Either the TLS library objects to the bytes or the server's close comes first.
        EXPECT_TRUE(failure.kind == NetworkFailure::Kind::tls || failure.kind == NetworkFailure::Kind::closed)
            << failure.what();
        // Plain HTTP where TLS was expected is said in the user's words.
        if (failure.kind == NetworkFailure::Kind::tls)
            EXPECT_STREQ(failure.what(), "Falha na conexão segura (TLS): a porta não respondeu em TLS.");
    }
}

TEST(TLSConnectionTests, BodyUntilCloseEndsWithTheStream) {
    TestServer server(
        [](TestStream& stream) {
            if (!stream.readHead()) return;
            stream.write("HTTP/1.1 200 OK\r\n\r\nuntil the end");
            // Closed without the TLS goodbye, as many servers do.
        },
        Security::trustedCertificate);
    HTTPConnection connection(HTTPEndpoint{"localhost", server.port(), true, false}, NetworkRoute{}, options());
    connection.connect();
    const auto response = connection.perform({"GET", "/", {}, 0}, nullptr, nullptr, 100);
    EXPECT_EQ(response.text(), "until the end");
    EXPECT_FALSE(response.reusable);
}

}  // namespace
}  // namespace kestrava
