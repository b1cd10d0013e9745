#include "SpeedTest/HTTP/HTTPResponseParser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrava {
namespace {

using State = HTTPResponseParser::State;
using Kind = HTTPParseError::Kind;

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string collectedText(const HTTPResponseParser& parser) {
    return std::string(parser.collected().begin(), parser.collected().end());
}

// Feeds the text one byte at a time, as a slow server would send it.
void feedByteByByte(HTTPResponseParser& parser, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) parser.feed(bytes(text.substr(i, 1)));
}

HTTPParseError parseFailure(std::string_view text, bool headRequest = false) {
    HTTPResponseParser parser(1 << 20, headRequest);
    try {
        parser.feed(bytes(text));
    } catch (const HTTPParseError& e) {
        return e;
    }
    ADD_FAILURE() << "parsed: " << text;
    return HTTPParseError(Kind::headerTooLarge);
}

TEST(HTTPResponseParserTests, InterimHeadThenFinalHeadAndBodyInOneBlock) {
    HTTPResponseParser parser(100, false);
    const std::string block = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    const auto fed = parser.feed(bytes(block));
    EXPECT_EQ(fed.consumed, static_cast<std::int64_t>(block.size()));
    EXPECT_EQ(fed.body, 5);
    EXPECT_EQ(parser.interimResponses(), 1);
    ASSERT_TRUE(parser.head());
    EXPECT_EQ(parser.head()->status, 200);
    EXPECT_EQ(parser.head()->reason, "OK");
    EXPECT_EQ(parser.state(), State::complete);
    EXPECT_EQ(collectedText(parser), "hello");
}

TEST(HTTPResponseParserTests, TheHeadEndsWithAnEmptyLineOfEitherForm) {
    for (const char* text : {"HTTP/1.1 204 No Content\r\n\r\n", "HTTP/1.1 204 No Content\n\n",
                             "\r\n\r\nHTTP/1.1 204 No Content\r\nA: b\r\n\r\n"}) {
        SCOPED_TRACE(text);
        HTTPResponseParser parser(0, false);
        feedByteByByte(parser, text);
        EXPECT_EQ(parser.state(), State::complete);
        ASSERT_TRUE(parser.head());
        EXPECT_EQ(parser.head()->status, 204);
    }
    // Blank lines alone do not end a head.
    HTTPResponseParser parser(0, false);
    parser.feed(bytes("\r\n\r\n\n"));
    EXPECT_EQ(parser.state(), State::head);

    // A head padded with blank lines up to the limit, then one past it.
    std::string padded;
    for (int i = 0; i < 20'000; ++i) padded += "\r\n";
    padded += "HTTP/1.1 100 Continue\r\n\r\n\r\n\nHTTP/1.1 204 No Content\r\n\r\n";
    HTTPResponseParser blanks(0, false);
    blanks.feed(bytes(padded));
    EXPECT_EQ(blanks.state(), State::complete);
    EXPECT_EQ(blanks.interimResponses(), 1);
    EXPECT_EQ(blanks.head()->status, 204);
    EXPECT_EQ(parseFailure(std::string(65'537, '\n')).kind, Kind::headerTooLarge);
}

TEST(HTTPResponseParserTests, HeadsUpTo64KiBAreRead) {
    const std::string start = "HTTP/1.1 200 OK\r\nX: ";
    const std::string end = "\r\nContent-Length: 0\r\n\r\n";
    const std::string exact = start + std::string(65'536 - start.size() - end.size(), 'a') + end;
    ASSERT_EQ(exact.size(), 65'536u);
    HTTPResponseParser parser(0, false);
    parser.feed(bytes(exact));
    EXPECT_EQ(parser.state(), State::complete);

    const std::string over = start + std::string(65'537 - start.size() - end.size(), 'a') + end;
    const auto error = parseFailure(over);
    EXPECT_EQ(error.kind, Kind::headerTooLarge);
    EXPECT_STREQ(error.what(), "cabeçalho da resposta grande demais");
}

TEST(HTTPResponseParserTests, StatusLines) {
    HTTPResponseParser noReason(0, false);
    noReason.feed(bytes("HTTP/1.0 200\r\n\r\n"));
    EXPECT_EQ(noReason.head()->reason, "");
    EXPECT_EQ(noReason.head()->version, "HTTP/1.0");
    EXPECT_EQ(noReason.state(), State::untilClose);

    HTTPResponseParser spaced(0, false);
    spaced.feed(bytes("HTTP/1.1   404  Not  Found \r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(spaced.head()->status, 404);
    EXPECT_EQ(spaced.head()->reason, " Not  Found ");

    struct Bad {
        const char* text;
        const char* message;
    };
    for (const Bad& c : {Bad{"HTTP/1.1 99 Low\r\n\r\n", "linha de estado inválida (HTTP/1.1 99 Low)"},
                         Bad{"HTTP/1.1 1000 High\r\n\r\n", "linha de estado inválida (HTTP/1.1 1000 High)"},
                         Bad{"http/1.1 200 OK\r\n\r\n", "linha de estado inválida (http/1.1 200 OK)"},
                         Bad{"ICY 200 OK\r\n\r\n", "linha de estado inválida (ICY 200 OK)"},
                         Bad{"HTTP/1.1\r\n\r\n", "linha de estado inválida (HTTP/1.1)"},
                         Bad{"HTTP/1.1 2OO OK\r\n\r\n", "linha de estado inválida (HTTP/1.1 2OO OK)"}}) {
        SCOPED_TRACE(c.text);
        const auto error = parseFailure(c.text);
        EXPECT_EQ(error.kind, Kind::malformedStatusLine);
        EXPECT_STREQ(error.what(), c.message);
    }
    // Long offending lines are cut to 60 characters (not bytes) in the text.
    const std::string accented = "HTTP/1.1 x " + std::string(100, 'a');
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += "é";
    EXPECT_EQ(std::string(parseFailure(accented + "\r\n\r\n").what()),
              "linha de estado inválida (" + accented.substr(0, 60) + ")");
    EXPECT_EQ(std::string(parseFailure("HTTP/1.1 x " + wide + "\r\n\r\n").what()),
              "linha de estado inválida (HTTP/1.1 x " + wide.substr(0, 2 * 49) + ")");
}

TEST(HTTPResponseParserTests, HeaderLines) {
    HTTPResponseParser parser(0, false);
    parser.feed(
        bytes("HTTP/1.1 200 OK\r\nX-A:  1 \r\n\t folded  \r\nx-a: 2\r\nServer:nginx\r\nContent-Length: 0\r\n\r\n"));
    const auto& head = *parser.head();
    ASSERT_EQ(head.headers.size(), 4u);
    EXPECT_EQ(head.headers[0], (HTTPHeader{"X-A", "1 folded"}));
    EXPECT_EQ(head.value("x-A"), "2");
    EXPECT_EQ(head.value("server"), "nginx");

    for (const char* text : {"HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", "HTTP/1.1 200 OK\r\n: value\r\n\r\n",
                             "HTTP/1.1 200 OK\r\n folded first\r\n\r\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseFailure(text).kind, Kind::malformedHeader);
    }
    EXPECT_STREQ(parseFailure("HTTP/1.1 200 OK\r\nNoColon\r\n\r\n").what(), "cabeçalho inválido (NoColon)");
}

TEST(HTTPResponseParserTests, ResponsesWithoutBody) {
    struct Case {
        const char* head;
        bool headRequest;
    };
    for (const Case& c : {Case{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", true},
                          Case{"HTTP/1.1 204 No Content\r\nContent-Length: 1000\r\n\r\n", false},
                          Case{"HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", false},
                          Case{"HTTP/1.1 101 Switching Protocols\r\n\r\n", false},
                          Case{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false}}) {
        SCOPED_TRACE(c.head);
        HTTPResponseParser parser(10, c.headRequest);
        const std::string block = std::string(c.head) + "next";
        const auto fed = parser.feed(bytes(block));
        EXPECT_EQ(parser.state(), State::complete);
        EXPECT_EQ(fed.consumed, static_cast<std::int64_t>(block.size() - 4));
        EXPECT_EQ(parser.bodyBytes(), 0);
        EXPECT_EQ(parser.interimResponses(), 0);
    }
}

TEST(HTTPResponseParserTests, FramingChoice) {
    struct Case {
        const char* headers;
        State state;
    };
    for (const Case& c : {Case{"Transfer-Encoding: gzip, chunked\r\nContent-Length: 5\r\n", State::chunkSize},
                          Case{"Transfer-Encoding: chunked, gzip\r\n", State::untilClose},
                          Case{"Transfer-Encoding: chunked, gzip\r\nContent-Length: 5\r\n", State::fixed},
                          Case{"", State::untilClose}}) {
        SCOPED_TRACE(c.headers);
        HTTPResponseParser parser(0, false);
        parser.feed(bytes(std::string("HTTP/1.1 200 OK\r\n") + c.headers + "\r\n"));
        EXPECT_EQ(parser.state(), c.state);
    }
    // Repeats of one length are one length; two lines that differ are refused.
    HTTPResponseParser repeated(0, false);
    repeated.feed(bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5, 5\r\n\r\n"));
    EXPECT_EQ(repeated.state(), State::fixed);
    EXPECT_EQ(repeated.remaining(), 5);
    for (const char* length : {"abc", "-5", "1, 2", "", "5\r\nContent-Length: 6", "6\r\nX: y\r\nContent-Length: 5"}) {
        SCOPED_TRACE(length);
        const auto error = parseFailure(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\n");
        EXPECT_EQ(error.kind, Kind::invalidContentLength);
        EXPECT_STREQ(error.what(), "Content-Length inválido");
    }
}

TEST(HTTPResponseParserTests, ChunkedBodyWithExtensionsAndTrailers) {
    const std::string response =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n"
        "5\n12345\n"
        "0\r\nExpires: never\r\nX-Trailer: 1\r\n\r\n";
    for (bool slowly : {false, true}) {
        SCOPED_TRACE(slowly ? "byte by byte" : "one block");
        HTTPResponseParser parser(1000, false);
        const std::string block = response + "HTTP/1.1 200 OK\r\n";
        if (slowly) {
            feedByteByByte(parser, response);
            EXPECT_EQ(parser.feed(bytes("HTTP/1.1")).consumed, 0);
        } else {
            const auto fed = parser.feed(bytes(block));
            EXPECT_EQ(fed.consumed, static_cast<std::int64_t>(response.size()));
            EXPECT_EQ(fed.body, 31);
        }
        EXPECT_EQ(parser.state(), State::complete);
        EXPECT_EQ(parser.bodyBytes(), 31);
        EXPECT_EQ(collectedText(parser), "abcdefghijklmnopqrstuvwxyz12345");
    }
}

TEST(HTTPResponseParserTests, ChunkFramingErrors) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string body;
        const char* message;
    };
    const Case cases[] = {
        {"3\r\nabcXY\n", "bloco chunked inválido (XY)"},
        {"3\r\nabcXYZ\n", "bloco chunked inválido (fim de bloco sem CRLF)"},
        {"1234567890abcdef\r\n", "bloco chunked inválido (1234567890abcdef)"},
        {"zz\r\n", "bloco chunked inválido (zz)"},
        {"-1\r\n", "bloco chunked inválido (-1)"},
        {" ; ext\r\n", "bloco chunked inválido ()"},
        {std::string(1025, '1'), "bloco chunked inválido (linha longa)"},
        {"0\r\n" + std::string(8193, 'x'), "cabeçalho da resposta grande demais"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(parseFailure(head + c.body).what(), c.message);
    }
    // Fifteen digits are the most a size may have.
    EXPECT_EQ(HTTPResponseParser::parseChunkSize(bytes("00000000000001a\r")), 26);
    EXPECT_EQ(HTTPResponseParser::parseChunkSize(bytes(" +A ;x=1")), 10);
}

TEST(HTTPResponseParserTests, LargeBodyCountedWithoutBeingKept) {
    HTTPResponseParser parser(0, false);
    parser.feed(bytes("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n"));
    const std::vector<std::uint8_t> block(1 << 20, 0x5A);
    std::int64_t body = 0;
    while (parser.state() != State::complete) body += parser.feed(block).body;
    EXPECT_EQ(body, 10'000'000);
    EXPECT_EQ(parser.bodyBytes(), 10'000'000);
    EXPECT_TRUE(parser.collected().empty());
}

TEST(HTTPResponseParserTests, CollectsOnlyUpToTheLimit) {
    HTTPResponseParser parser(4, false);
    parser.feed(bytes("HTTP/1.1 200 OK\r\n\r\nabc"));
    parser.feed(bytes("defgh"));
    EXPECT_EQ(parser.state(), State::untilClose);
    EXPECT_EQ(parser.bodyBytes(), 8);
    EXPECT_EQ(collectedText(parser), "abcd");
}

TEST(HTTPResponseParserTests, ABlockCarryingTwoResponsesStopsAtTheEndOfTheFirst) {
    HTTPResponseParser parser(10, false);
    const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    const std::string block = first + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ndef";
    EXPECT_EQ(parser.feed(bytes(block)).consumed, static_cast<std::int64_t>(first.size()));
    const auto again = parser.feed(bytes(block.substr(first.size())));
    EXPECT_EQ(again.consumed, 0);
    EXPECT_EQ(again.body, 0);
    EXPECT_EQ(collectedText(parser), "abc");
}

}  // namespace
}  // namespace kestrava
