#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestEngine.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/HTTP/HTTPParseError.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <unordered_set>

namespace kestrava {
namespace {

using Kind = OpenSpeedTestProblem::Kind;

const IPv4Address lanHost{192, 168, 1, 50};

TEST(LANTarget, HTTPSFollowsThePortUnlessGiven) {
    struct Case {
        std::uint16_t port;
        std::optional<bool> https;
        bool expected;
    };
    for (const Case& c : {Case{3001, std::nullopt, true}, Case{3000, std::nullopt, false},
                          Case{443, std::nullopt, false}, Case{3001, false, false}, Case{3000, true, true}}) {
        EXPECT_EQ(LANTarget(lanHost, c.port, c.https).https, c.expected) << c.port;
    }
    EXPECT_EQ(LANTarget::defaultPort, 3000);
    EXPECT_EQ(LANTarget::defaultHTTPSPort, 3001);
}

TEST(LANTarget, IdentityAndAddressText) {
    const LANTarget plain(lanHost, 3000);
    const LANTarget tls(lanHost, 3000, true);
    const LANTarget probe(lanHost, 47474, false, "Sala", true);
    EXPECT_EQ(plain.id(), "192.168.1.50:3000");
    EXPECT_EQ(tls.id(), "192.168.1.50:3000/tls");
    EXPECT_NE(plain, tls);
    EXPECT_NE(std::hash<LANTarget>{}(plain), std::hash<LANTarget>{}(tls));
    EXPECT_EQ(plain.urlText(), "http://192.168.1.50:3000");
    EXPECT_EQ(LANTarget(lanHost, 3001).urlText(), "https://192.168.1.50:3001");
    EXPECT_EQ(probe.urlText(), "Kestrava Probe em 192.168.1.50");
    EXPECT_EQ(probe.isProbe, std::optional<bool>(true));
    EXPECT_FALSE(LANTarget(lanHost, 3000, false, std::nullopt, false).isProbe.has_value());

    std::unordered_set<LANTarget> set{plain, tls, probe, LANTarget(lanHost, 3000)};
    EXPECT_EQ(set.size(), 3u);
}

TEST(LANTarget, JSONWritesOnlyWhatIsPresentAndReadsBack) {
    const LANTarget plain(lanHost, 3000);
    EXPECT_EQ(nlohmann::json(plain), nlohmann::json::parse(R"({"host":"192.168.1.50","port":3000,"https":false})"));
    const LANTarget named(lanHost, 47474, false, "Sala 2", true);
    const nlohmann::json j = named;
    EXPECT_EQ(j, nlohmann::json::parse(
                     R"({"host":"192.168.1.50","port":47474,"https":false,"name":"Sala 2","isProbe":true})"));
    EXPECT_EQ(j.get<LANTarget>(), named);
    EXPECT_EQ(nlohmann::json::parse(R"({"host":" 10.0.0.9 ","port":3001,"https":true,"name":null})").get<LANTarget>(),
              LANTarget(IPv4Address{10, 0, 0, 9}, 3001, true));
}

TEST(LANTarget, JSONWithoutOrWithBadRequiredKeysDoesNotDecode) {
    for (const char* text : {
             R"({"port":3000,"https":false})",
             R"({"host":"192.168.1.50","https":false})",
             R"({"host":"192.168.1.50","port":3000})",
             R"({"host":"192.168.1.500","port":3000,"https":false})",
             R"({"host":1,"port":3000,"https":false})",
             R"({"host":"192.168.1.50","port":-1,"https":false})",
             R"({"host":"192.168.1.50","port":65536,"https":false})",
             R"({"host":"192.168.1.50","port":"3000","https":false})",
             R"({"host":"192.168.1.50","port":3000.5,"https":false})",
             R"({"host":"192.168.1.50","port":3000,"https":"yes"})",
             R"({"host":"192.168.1.50","port":3000,"https":false,"name":7})",
             R"({"host":"192.168.1.50","port":3000,"https":false,"isProbe":"true"})",
             R"(["192.168.1.50",3000,false])",
         }) {
        EXPECT_ANY_THROW(nlohmann::json::parse(text).get<LANTarget>()) << text;
    }
}

template <class E>
OpenSpeedTestProblem classifyThrown(const E& error, const LANTarget& target = LANTarget(lanHost, 3000)) {
    return OpenSpeedTestProblem::from(std::make_exception_ptr(error), target);
}

TEST(OpenSpeedTestProblem, NetworkFailuresOfTheCheck) {
    const auto refused = classifyThrown(NetworkFailure::refused("192.168.1.50:3000"));
    EXPECT_EQ(refused.kind, Kind::nothingListening);
    EXPECT_EQ(refused.title, "Nada respondeu em 192.168.1.50:3000");
    EXPECT_EQ(refused.message,
              "Abra o OpenSpeedTest-Server nessa máquina (ou o contêiner Docker openspeedtest/latest) e confira a "
              "porta.");
    EXPECT_TRUE(refused.suggestsInstall());

    const auto timeout = classifyThrown(NetworkFailure::timeout("192.168.1.50:3000"), LANTarget(lanHost, 3002));
    EXPECT_EQ(timeout.kind, Kind::noResponse);
    EXPECT_EQ(timeout.title, "192.168.1.50 não respondeu na porta 3002");
    EXPECT_EQ(timeout.message,
              "Confira se a máquina está ligada e na mesma rede, se o OpenSpeedTest-Server está aberto e se o "
              "firewall libera a porta 3002.");
    EXPECT_TRUE(timeout.suggestsInstall());

    const auto unreachable = classifyThrown(NetworkFailure::unreachable("192.168.1.50:3000"));
    EXPECT_EQ(unreachable.kind, Kind::unreachable);
    EXPECT_EQ(unreachable.title, "192.168.1.50 está inalcançável por esta interface");
    EXPECT_EQ(unreachable.message,
              "Confira se o IP está certo e na mesma rede. Se o firewall deste computador (nftables ou iptables) ou "
              "uma política do sistema (AppArmor, SELinux ou Flatpak) bloquear o acesso do Kestrava à rede local, "
              "libere-o.");
    EXPECT_FALSE(unreachable.suggestsInstall());

    const auto tls =
        classifyThrown(NetworkFailure::tls("a porta não respondeu em TLS"), LANTarget(lanHost, 3000, true));
    EXPECT_EQ(tls.kind, Kind::tlsFailed);
    EXPECT_EQ(tls.title, "Falha no HTTPS com 192.168.1.50:3000");
    // The phrase of the TLS failure opens the message as a sentence.
    EXPECT_EQ(tls.message,
              "A porta não respondeu em TLS. Se essa porta for HTTP (a 3000 é), desative a opção HTTPS; o HTTPS do "
              "OpenSpeedTest fica na 3001.");
    EXPECT_FALSE(tls.suggestsInstall());
}

TEST(OpenSpeedTestProblem, EveryOtherErrorKeepsItsOwnText) {
    const std::vector<std::exception_ptr> errors = {
        std::make_exception_ptr(NetworkFailure::dns("servidor.local")),
        std::make_exception_ptr(NetworkFailure::stalled(5)),
        std::make_exception_ptr(NetworkFailure::protocolError("cabeçalho sem dois-pontos")),
        std::make_exception_ptr(NetworkFailure::other("Conexão redefinida.")),
        std::make_exception_ptr(NetworkFailure::requestTimeout()),
        std::make_exception_ptr(NetworkFailure::closed()),
        std::make_exception_ptr(NetworkFailure::busy()),
        std::make_exception_ptr(NetworkFailure::notConnected()),
        std::make_exception_ptr(HTTPParseError(HTTPParseError::Kind::malformedStatusLine, "SSH-2.0-OpenSSH_9.2")),
        std::make_exception_ptr(std::runtime_error("algo inesperado")),
    };
    for (const auto& error : errors) {
        std::string text;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = e.what();
        }
        const auto problem = OpenSpeedTestProblem::from(error, LANTarget(lanHost, 3000));
        EXPECT_EQ(problem.kind, Kind::other) << text;
        EXPECT_EQ(problem.title, "Não foi possível usar 192.168.1.50:3000");
        EXPECT_EQ(problem.message, text);
        EXPECT_FALSE(problem.message.empty());
        EXPECT_EQ(problem.errorDescription(), problem.title + ". " + problem.message);
        EXPECT_FALSE(problem.suggestsInstall());
    }
}

TEST(OpenSpeedTestProblem, AProblemPassesThroughUnchanged) {
    const auto original =
        OpenSpeedTestProblem::notOpenSpeedTest(LANTarget(lanHost, 8080), "GET /upload respondeu 404.");
    const auto again =
        OpenSpeedTestProblem::from(std::make_exception_ptr(original), LANTarget(IPv4Address{10, 0, 0, 1}, 3001));
    EXPECT_EQ(again, original);
    EXPECT_EQ(again.title, "Há um servidor web em 192.168.1.50:8080, mas não parece ser o OpenSpeedTest");
    EXPECT_EQ(again.message,
              "GET /upload respondeu 404. Confira a porta (padrão 3000) e se o OpenSpeedTest-Server está aberto "
              "nessa máquina.");
    EXPECT_STREQ(again.what(), (again.title + ". " + again.message).c_str());
    EXPECT_TRUE(again.suggestsInstall());

    const auto https = OpenSpeedTestProblem::httpsRequired(LANTarget(lanHost, 3001, false));
    EXPECT_EQ(https.title, "A porta 3001 usa HTTPS");
    EXPECT_EQ(https.message, "Ative a opção HTTPS para esta porta, ou use a porta 3000 (HTTP).");
    EXPECT_FALSE(https.suggestsInstall());
}

TEST(OpenSpeedTestProblem, KindRawValues) {
    for (Kind kind : {Kind::nothingListening, Kind::noResponse, Kind::unreachable, Kind::notOpenSpeedTest,
                      Kind::httpsRequired, Kind::tlsFailed, Kind::other})
        EXPECT_EQ(openSpeedTestProblemKind(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(Kind::notOpenSpeedTest), "notOpenSpeedTest");
    for (const char* text : {"NotOpenSpeedTest", "notopenspeedtest", "", "tls", "other "})
        EXPECT_FALSE(openSpeedTestProblemKind(text).has_value()) << text;
}

TEST(OpenSpeedTestEngine, RequestsCarryAFreshNumberBelowOne) {
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string value = OpenSpeedTestEngine::randomQueryValue();
        ASSERT_TRUE(value.starts_with("0.") || value == "0") << value;
        ASSERT_EQ(value.find_first_not_of("0123456789."), std::string::npos) << value;
        double parsed = -1;
        std::from_chars(value.data(), value.data() + value.size(), parsed);
        ASSERT_GE(parsed, 0.0);
        ASSERT_LT(parsed, 1.0);
        seen.insert(value);
    }
    EXPECT_GT(seen.size(), 1990u);

    const HTTPRequest ping = OpenSpeedTestEngine::pingRequest();
    EXPECT_EQ(ping.method, "GET");
    EXPECT_TRUE(ping.target.starts_with("/upload?n=0")) << ping.target;
    EXPECT_TRUE(OpenSpeedTestEngine::downloadRequest().target.starts_with("/downloading?n=0"));
    const HTTPRequest upload = OpenSpeedTestEngine::uploadRequest(31'457'280);
    EXPECT_EQ(upload.method, "POST");
    EXPECT_TRUE(upload.target.starts_with("/upload?n=0"));
    EXPECT_EQ(upload.bodyLength, 31'457'280);
    ASSERT_EQ(upload.headers.size(), 1u);
    EXPECT_EQ(upload.headers[0].name, "Content-Type");
    EXPECT_EQ(upload.headers[0].value, "application/octet-stream");
}

}  // namespace
}  // namespace kestrava
