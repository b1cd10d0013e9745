// The HTTPS choice of the OpenSpeedTest entry ("certificado próprio, aceito
// só para este teste") against a self-signed TLS server on 127.0.0.1: only
// that test's connections take the certificate; any other client refuses it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestEngine.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/HTTP/TestServer.hpp"
#include "SpeedTest/HTTP/URL.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"

namespace kestrava::test {
namespace {

// Made before any test runs, so that the client's store is the test authority.
[[maybe_unused]] const auto& certificates = testing::TestCertificates::shared();

testing::TestServer::Handler answering() {
    return [](testing::TestStream& stream) {
        while (auto head = stream.readHead()) {
            if (!stream.readBody(testing::TestStream::contentLength(*head).value_or(0))) return;
            if (!stream.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) return;
        }
    };
}

// The TLS failure of a connection, or "" when it connected.
std::string refusal(const HTTPEndpoint& endpoint) {
    HTTPConnection connection(endpoint, NetworkRoute{}, HTTPConnection::Options{});
    try {
        connection.connect();
        return connection.perform({"GET", "/", {}, 0}, nullptr, nullptr, 10).text() == "ok" ? "" : "no answer";
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.kind, NetworkFailure::Kind::tls) << failure.what();
        return failure.what();
    }
}

TEST_F(TargetCardTest, TheOwnCertificateReachesOnlyThatTestsConnections) {
    testing::TestServer server(answering(), testing::TestServer::Security::selfSignedCertificate);
    auto m = model({});
    const auto context = loopbackContext();
    AdvancedPopover popover(
        *m, {}, context, [] {}, nullptr);
    auto* s = popover.section();
    if (s->prefixLabel()->isVisibleTo(s)) s->entrySwitch()->click();
    s->addressField()->clear();
    type(s->addressField(), "127.0.0.1");
    s->portField()->clear();
    type(s->portField(), QString::number(server.port()));
    ASSERT_FALSE(s->https()->isChecked());
    s->https()->click();
    ASSERT_TRUE(m->useHTTPS());

    // The test so set trusts the server's own certificate.
    const auto target = m->target(context.subnet);
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->https);
    OpenSpeedTestEngine engine(context, *target, {});
    EXPECT_TRUE(engine.endpoint().trustAnyCertificate);
    EXPECT_EQ(refusal(engine.endpoint()), "");

    // Any other connection to the same server, after it, still checks.
    const auto url = URL::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_TRUE(url);
    const auto other = HTTPEndpoint::from(*url);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->trustAnyCertificate);
    EXPECT_EQ(refusal(*other), "Falha na conexão segura (TLS): certificado autoassinado.");

    // Without HTTPS the next test's target trusts nothing.
    s->https()->click();
    const auto plain = m->target(context.subnet);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->https);
    OpenSpeedTestEngine next(context, *plain, {});
    EXPECT_FALSE(next.endpoint().trustAnyCertificate);
}

}  // namespace
}  // namespace kestrava::test
