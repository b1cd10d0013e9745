#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "ProbeServer/Protocol/RequestParser.hpp"

using namespace kestrava;

namespace {

RequestParser::Result parse(std::string_view text) {
    return RequestParser::parse(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The exact decimal expansion, as the C library prints it.
std::string printed(double x) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", x);
    return buffer;
}

struct ErrorCase {
    std::string body;
    const char* code;
    std::string message;
};

}  // namespace

TEST(RequestParser, EveryRefusalHasItsCodeAndText) {
    const ErrorCase cases[] = {
        // Framing-level JSON problems.
        {std::string("\x01\x02", 2), "invalid", "JSON inválido na mensagem de controle."},
        {"{\"type\":\"info\"} {}", "invalid", "JSON inválido na mensagem de controle."},
        {"{\"type\":\"\xff\"}", "invalid", "JSON inválido na mensagem de controle."},
        {R"({"type":"tcp","duration":1e400})", "invalid", "JSON inválido na mensagem de controle."},
        {"[1,2]", "invalid", "A mensagem de controle deve ser um objeto JSON."},
        {"\"hello\"", "invalid", "JSON inválido na mensagem de controle."},
        {"42", "invalid", "JSON inválido na mensagem de controle."},
        {"null", "invalid", "JSON inválido na mensagem de controle."},
        {"", "invalid", "JSON inválido na mensagem de controle."},
        {"[]", "invalid", "A mensagem de controle deve ser um objeto JSON."},
        {"{}", "invalid", "Campo \"type\" ausente."},
        {R"({"type":7})", "invalid", "Campo \"type\" ausente."},
        {R"({"type":null})", "invalid", "Campo \"type\" ausente."},
        {R"({"type":"bogus"})", "invalid", "Tipo de mensagem desconhecido: \"bogus\"."},
        {R"({"type":"PeerOpen"})", "invalid", "Tipo de mensagem desconhecido: \"PeerOpen\"."},
        {R"({"type":"Hello"})", "invalid", "Tipo de mensagem desconhecido: \"Hello\"."},
        {R"({"type":""})", "invalid", "Tipo de mensagem desconhecido: \"\"."},
        // tcp
        {R"({"type":"tcp"})", "invalid", "Campo \"direction\" ausente ou não é texto."},
        {R"({"type":"tcp","direction":1})", "invalid", "Campo \"direction\" ausente ou não é texto."},
        {R"({"type":"tcp","direction":"Download","streams":4,"duration":10})", "invalid",
         "direction \"Download\" inválida (use download, upload ou bidir)."},
        {R"({"type":"tcp","direction":"sideways","streams":99,"duration":0})", "invalid",
         "direction \"sideways\" inválida (use download, upload ou bidir)."},
        {R"({"type":"tcp","direction":"bidir","duration":10})", "invalid",
         "Campo \"streams\" ausente ou não é inteiro."},
        {R"({"type":"tcp","direction":"bidir","streams":4.5,"duration":10})", "invalid",
         "Campo \"streams\" ausente ou não é inteiro."},
        {R"({"type":"tcp","direction":"bidir","streams":true,"duration":10})", "invalid",
         "Campo \"streams\" ausente ou não é inteiro."},
        {R"({"type":"tcp","direction":"bidir","streams":"4","duration":10})", "invalid",
         "Campo \"streams\" ausente ou não é inteiro."},
        {R"({"type":"tcp","direction":"bidir","streams":-1,"duration":10})", "limits", "Campo \"streams\" negativo."},
        {R"({"type":"tcp","direction":"bidir","streams":-2.0,"duration":10})", "limits", "Campo \"streams\" negativo."},
        {R"({"type":"tcp","direction":"bidir","streams":-1.5,"duration":10})", "invalid",
         "Campo \"streams\" ausente ou não é inteiro."},
        {R"({"type":"tcp","direction":"bidir","streams":4294967296,"duration":10})", "limits",
         "Campo \"streams\" grande demais."},
        {R"({"type":"tcp","direction":"bidir","streams":18446744073709551615,"duration":10})", "limits",
         "Campo \"streams\" grande demais."},
        {R"({"type":"tcp","direction":"bidir","streams":1e30,"duration":10})", "limits",
         "Campo \"streams\" grande demais."},
        {R"({"type":"tcp","direction":"bidir","streams":4294967295,"duration":10})", "limits",
         "streams = 4294967295 fora do limite (1 a 32)."},
        {R"({"type":"tcp","direction":"upload","streams":33,"duration":10})", "limits",
         "streams = 33 fora do limite (1 a 32)."},
        {R"({"type":"tcp","direction":"upload","streams":0,"duration":10})", "limits",
         "streams = 0 fora do limite (1 a 32)."},
        {R"({"type":"tcp","direction":"upload","streams":32})", "invalid",
         "Campo \"duration\" ausente ou não é número."},
        {R"({"type":"tcp","direction":"upload","streams":32,"duration":"10"})", "invalid",
         "Campo \"duration\" ausente ou não é número."},
        {R"({"type":"tcp","direction":"upload","streams":32,"duration":false})", "invalid",
         "Campo \"duration\" ausente ou não é número."},
        {R"({"type":"tcp","direction":"upload","streams":1,"duration":0.5})", "limits",
         "duration = 0.5 s fora do limite (1 a 60 s)."},
        {R"({"type":"tcp","direction":"upload","streams":1,"duration":60.0001})", "limits",
         "duration = 60 s fora do limite (1 a 60 s)."},
        {R"({"type":"tcp","direction":"upload","streams":1,"duration":-3})", "limits",
         "duration = -3 s fora do limite (1 a 60 s)."},
        // udp
        {R"({"type":"udp","direction":"bidir","rateMbps":10,"packetSize":1200,"duration":5})", "invalid",
         "direction \"bidir\" inválida (use upload ou download)."},
        {R"({"type":"udp","direction":"download"})", "invalid", "Campo \"rateMbps\" ausente ou não é número."},
        {R"({"type":"udp","direction":"download","rateMbps":2000,"packetSize":1200,"duration":5})", "limits",
         "rateMbps = 2000 fora do limite (0,1 a 1.000)."},
        {R"({"type":"udp","direction":"download","rateMbps":0.0999,"packetSize":1200,"duration":5})", "limits",
         "rateMbps = 0.1 fora do limite (0,1 a 1.000)."},
        {R"({"type":"udp","direction":"download","rateMbps":10,"duration":5})", "invalid",
         "Campo \"packetSize\" ausente ou não é inteiro."},
        {R"({"type":"udp","direction":"download","rateMbps":10,"packetSize":63,"duration":5})", "limits",
         "packetSize = 63 fora do limite (64 a 1.472 bytes)."},
        {R"({"type":"udp","direction":"download","rateMbps":10,"packetSize":1473,"duration":5})", "limits",
         "packetSize = 1473 fora do limite (64 a 1.472 bytes)."},
        {R"({"type":"udp","direction":"download","rateMbps":10,"packetSize":1472})", "invalid",
         "Campo \"duration\" ausente ou não é número."},
        {R"({"type":"udp","direction":"download","rateMbps":10,"packetSize":1472,"duration":30.5})", "limits",
         "duration = 30.5 s fora do limite (1 a 30 s)."},
        {R"({"type":"udp","direction":"download","rateMbps":10,"packetSize":1472,"duration":0.25})", "limits",
         "duration = 0.25 s fora do limite (1 a 30 s)."},
        // udpDone
        {R"({"type":"udpDone"})", "invalid", "Campo \"sent\" ausente ou não é inteiro."},
        {R"({"type":"udpDone","sent":-4})", "limits", "Campo \"sent\" negativo."},
        {R"({"type":"udpDone","sent":4294967296})", "limits", "Campo \"sent\" grande demais."},
        // load
        {R"({"type":"load"})", "invalid", "Campo \"maxSeconds\" ausente ou não é número."},
        {R"({"type":"load","maxSeconds":9.9996})", "limits", "maxSeconds = 10 fora do limite (10 a 86.400 s)."},
        {R"({"type":"load","maxSeconds":86400.5})", "limits", "maxSeconds = 86400.5 fora do limite (10 a 86.400 s)."},
        {R"({"type":"load","maxSeconds":1e300})", "limits",
         "maxSeconds = " + printed(1e300) + " fora do limite (10 a 86.400 s)."},
    };
    for (const auto& c : cases) {
        const auto result = parse(c.body);
        const auto* error = std::get_if<RequestError>(&result);
        ASSERT_NE(error, nullptr) << c.body;
        EXPECT_EQ(error->code, c.code) << c.body;
        EXPECT_EQ(error->message, c.message) << c.body;
    }
}

TEST(RequestParser, AcceptedRequests) {
    struct Case {
        std::string body;
        ProbeRequest expected;
    };
    const std::string peer = R"({"type":"peerOpen","host":12,"whatever":[1,2,3]})";
    const Case cases[] = {
        {R"({"type":"hello","protocol":1,"client":"Mac de Ana"})", {ProbeRequest::Hello{1, "Mac de Ana"}}},
        {R"({"type":"hello"})", {ProbeRequest::Hello{}}},
        {R"({"type":"hello","protocol":"1","client":5})", {ProbeRequest::Hello{}}},
        {R"({"type":"hello","protocol":-1,"client":null})", {ProbeRequest::Hello{}}},
        {R"({"type":"hello","protocol":4294967296})", {ProbeRequest::Hello{}}},
        {R"({"type":"hello","protocol":1.5})", {ProbeRequest::Hello{}}},
        {R"({"type":"hello","protocol":2.0})", {ProbeRequest::Hello{2, std::nullopt}}},
        {R"({"type":"info","extra":true})", {ProbeRequest::Info{}}},
        {R"({"type":"stop"})", {ProbeRequest::Stop{}}},
        {R"({"type":"keepalive"})", {ProbeRequest::Keepalive{}}},
        {R"({"type":"tcp","direction":"download","streams":1,"duration":1})",
         {TCPParams{TCPTestDirection::download, 1, 1}}},
        {R"({"type":"tcp","direction":"bidir","streams":32.0,"duration":60})",
         {TCPParams{TCPTestDirection::bidir, 32, 60}}},
        {R"({"type":"tcp","direction":"upload","streams":4,"duration":2.5})",
         {TCPParams{TCPTestDirection::upload, 4, 2.5}}},
        {R"({"type":"udp","direction":"upload","rateMbps":0.1,"packetSize":64,"duration":1})",
         {UDPParams{UDPTestDirection::upload, 0.1, 64, 1}}},
        {R"({"type":"udp","direction":"download","rateMbps":1000,"packetSize":1472,"duration":30})",
         {UDPParams{UDPTestDirection::download, 1000, 1472, 30}}},
        {R"({"type":"udpDone","sent":4294967295})", {ProbeRequest::UdpDone{4294967295u}}},
        {R"({"type":"udpDone","sent":0})", {ProbeRequest::UdpDone{0}}},
        {R"({"type":"load","maxSeconds":10})", {ProbeRequest::Load{10}}},
        {R"({"type":"load","maxSeconds":86400})", {ProbeRequest::Load{86400}}},
        {peer, {ProbeRequest::Peer{Bytes(peer.begin(), peer.end())}}},
        {R"({"type":"peer"})",
         {ProbeRequest::Peer{Bytes{'{', '"', 't', 'y', 'p', 'e', '"', ':', '"', 'p', 'e', 'e', 'r', '"', '}'}}}},
    };
    for (const auto& c : cases) {
        const auto result = parse(c.body);
        const auto* request = std::get_if<ProbeRequest>(&result);
        ASSERT_NE(request, nullptr) << c.body << ": " << std::get<RequestError>(result).message;
        EXPECT_EQ(*request, c.expected) << c.body;
    }
    EXPECT_EQ(std::get<ProbeRequest>(parse(R"({"type":"stop"})")).kind(), ProbeRequest::Kind::stop);
    EXPECT_EQ(std::get<ProbeRequest>(parse(peer)).kind(), ProbeRequest::Kind::peer);
}

TEST(RequestParser, DeepOrHugeBodiesFailCleanly) {
    // A frame is at most 64 KiB: nesting that deep must neither crash nor pass.
    const std::string deep = std::string(32768, '[') + std::string(32768, ']');
    const auto result = parse(deep);
    ASSERT_TRUE(std::holds_alternative<RequestError>(result));
    EXPECT_EQ(std::get<RequestError>(result).message, "A mensagem de controle deve ser um objeto JSON.");
}

TEST(RequestParser, TheClientsTextInAnErrorIsCutToFortyCharacters) {
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"{\"type\":\"" + std::string(60000, 'z') + "\"}",
         "Tipo de mensagem desconhecido: \"" + std::string(40, 'z') + "…\"."},
        // Whole characters, never half of one.
        {"{\"type\":\"" + repeat("é", 41) + "\"}", "Tipo de mensagem desconhecido: \"" + repeat("é", 40) + "…\"."},
        {"{\"type\":\"" + repeat("é", 40) + "\"}", "Tipo de mensagem desconhecido: \"" + repeat("é", 40) + "\"."},
        {"{\"type\":\"tcp\",\"direction\":\"" + std::string(65000, 'd') + "\",\"streams\":1,\"duration\":1}",
         "direction \"" + std::string(40, 'd') + "…\" inválida (use download, upload ou bidir)."},
        {"{\"type\":\"udp\",\"direction\":\"" + repeat("\\u0001", 10000) + "\"}",
         "direction \"" + std::string(40, '\x01') + "…\" inválida (use upload ou download)."},
    };
    for (const Case& c : cases) {
        const auto result = parse(c.body);
        ASSERT_TRUE(std::holds_alternative<RequestError>(result)) << c.message;
        EXPECT_EQ(std::get<RequestError>(result).message, c.message);
    }
}
