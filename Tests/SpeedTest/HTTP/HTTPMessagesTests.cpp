#include "SpeedTest/HTTP/HTTPEndpoint.hpp"
#include "SpeedTest/HTTP/HTTPRequest.hpp"
#include "SpeedTest/HTTP/HTTPResponseHead.hpp"
#include "SpeedTest/HTTP/URL.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace kestrava {
namespace {

std::optional<HTTPEndpoint> endpointOf(std::string_view text, bool trustAny = false) {
    const auto url = URL::parse(text);
    if (!url) return std::nullopt;
    return HTTPEndpoint::from(*url, trustAny);
}

TEST(URLTests, RequestTargetKeepsPathAndQueryAndDropsTheFragment) {
    struct Case {
        const char* url;
        const char* target;
    };
    const Case cases[] = {
        {"http://server", "/"},
        {"http://server?n=0.5", "/?n=0.5"},
        {"http://server/upload?n=0.25#part", "/upload?n=0.25"},
        {"http://server/a%20b?", "/a%20b?"},
        {"https://user:pw@server:3001/x/y", "/x/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = URL::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->requestTarget(), c.target);
    }
}

TEST(URLTests, TextThatIsNotAnAbsoluteURLIsRefused) {
    for (const char* text : {"", "server/path", "http:/server", "http://server/a b", "http://server/\r\nX: y",
                             "http://[::1/", "http://server:12x/", "http://se%0Drver/", "1http://server/",
                             // a host whose percent-encoding hides a delimiter
                             "https://trusted.example%40evil.example/page", "http://a%2Fb/", "http://a%23b/",
                             "http://a%3Fb/", "http://a%3a1/", "http://a%252540b/", "http://a%5Bb/",
                             // colons and brackets out of place (found by fuzzing)
                             "https://h.example:82]:3/", "http://a:b:80/", "http://[a[b]/", "http://a]/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::parse(text));
    }
}

TEST(HTTPEndpointTests, SchemeHostAndPortFromAURL) {
    const auto plain = endpointOf("HTTP://192.168.1.20:3000/upload");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (HTTPEndpoint{"192.168.1.20", 3000, false, false}));
    EXPECT_EQ(plain->hostHeader(), "192.168.1.20:3000");
    EXPECT_EQ(plain->description(), "http://192.168.1.20:3000");

    const auto secure = endpointOf("https://speed.example/", true);
    ASSERT_TRUE(secure);
    EXPECT_EQ(*secure, (HTTPEndpoint{"speed.example", 443, true, true}));
    EXPECT_EQ(secure->hostHeader(), "speed.example");
    EXPECT_EQ(secure->description(), "https://speed.example");

    // The other scheme's default port is not a default here.
    EXPECT_EQ(endpointOf("https://h:80")->hostHeader(), "h:80");
    EXPECT_EQ(endpointOf("http://h:443")->hostHeader(), "h:443");
    EXPECT_EQ(endpointOf("http://%68ost/")->host, "host");
    EXPECT_EQ(endpointOf("http://[::1]:8080/")->hostHeader(), "::1:8080");

    EXPECT_FALSE(endpointOf("ftp://server/"));
    EXPECT_FALSE(endpointOf("http:///path"));
    EXPECT_FALSE(endpointOf("http://server:65536/"));
    EXPECT_TRUE(endpointOf("http://server:65535/"));
}

TEST(HTTPRequestTests, HeadHasTheDefaultsTheCallerDidNotSet) {
    const HTTPRequest get{"GET", "/downloading?n=0.5", {}, 0};
    EXPECT_EQ(get.serializedHead("10.0.0.2:3000"),
              "GET /downloading?n=0.5 HTTP/1.1\r\n"
              "Host: 10.0.0.2:3000\r\n"
              "User-Agent: Kestrava/1.0 (Linux)\r\n"
              "Accept: */*\r\n"
              "Accept-Encoding: identity\r\n"
              "Connection: keep-alive\r\n"
              "\r\n");

    // A POST without body announces 0; a caller's header replaces its default
    // (compared without case) and comes after the Content-Length line.
    const auto post = HTTPRequest::post("/upload", 0, {{"accept", "text/plain"}});
    EXPECT_EQ(post.serializedHead("h"),
              "POST /upload HTTP/1.1\r\n"
              "Host: h\r\n"
              "User-Agent: Kestrava/1.0 (Linux)\r\n"
              "Accept-Encoding: identity\r\n"
              "Connection: keep-alive\r\n"
              "Content-Length: 0\r\n"
              "accept: text/plain\r\n"
              "\r\n");

    const HTTPRequest range{"GET", "/r", {{"Connection", "close"}, {"User-Agent", "x"}}, 5};
    EXPECT_EQ(range.serializedHead("h"),
              "GET /r HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
              "Content-Length: 5\r\nConnection: close\r\nUser-Agent: x\r\n\r\n");
}

TEST(HTTPRequestTests, PostBodiesGetAContentType) {
    const auto body = HTTPRequest::post("/upload", 31'457'280);
    EXPECT_EQ(body.method, "POST");
    EXPECT_EQ(body.bodyLength, 31'457'280);
    ASSERT_EQ(body.headers.size(), 1u);
    EXPECT_EQ(body.headers[0], (HTTPHeader{"Content-Type", "application/octet-stream"}));

    EXPECT_TRUE(HTTPRequest::post("/u", 0).headers.empty());
    EXPECT_EQ(HTTPRequest::post("/u", -4).bodyLength, 0);
    const auto typed = HTTPRequest::post("/u", 10, {{"content-TYPE", "text/plain"}});
    ASSERT_EQ(typed.headers.size(), 1u);
    EXPECT_EQ(typed.headers[0].value, "text/plain");
}

TEST(HTTPRequestTests, HeadsWithLineBreaksOrStrayCharactersAreRefused) {
    struct Case {
        HTTPRequest request;
        std::string host;
        const char* field;
    };
    const std::vector<Case> cases = {
        {{"GET", "/a\r\nX-Injected: 1", {}, 0}, "h", "destino"},
        {{"GET", "/a b", {}, 0}, "h", "destino"},
        {{"GET", "", {}, 0}, "h", "destino"},
        {{"GET\r\n", "/", {}, 0}, "h", "método"},
        {{"G ET", "/", {}, 0}, "h", "método"},
        {{"GET", "/", {}, 0}, "h\r\nX: 1", "Host"},
        {{"GET", "/", {}, 0}, "h\n", "Host"},
        {{"GET", "/", {{"X-Token", "abc\r\nSet-Cookie: 1"}}, 0}, "h", "cabeçalho X-Token"},
        {{"GET", "/", {{"X-Token", "abc\n"}}, 0}, "h", "cabeçalho X-Token"},
        {{"GET", "/", {{"X Token", "1"}}, 0}, "h", "nome de cabeçalho"},
        {{"GET", "/", {{"X-A:", "1"}}, 0}, "h", "nome de cabeçalho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            (void)c.request.serializedHead(c.host);
            ADD_FAILURE() << "accepted";
        } catch (const HTTPRequestError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Pedido HTTP recusado: caractere não permitido em ") + c.field + ".");
        }
    }
    // Tabs and blanks inside a value are fine.
    EXPECT_NO_THROW((void)HTTPRequest({"GET", "/", {{"X-A", "a b\tc"}}, 0}).serializedHead("h"));
}

TEST(HTTPMessageTests, ValuesWorkAsKeys) {
    std::unordered_set<HTTPEndpoint> endpoints{
        {"h", 80, false, false}, {"h", 80, false, true}, {"h", 80, false, false}};
    EXPECT_EQ(endpoints.size(), 2u);
    std::unordered_set<HTTPRequest> requests{{"GET", "/", {{"A", "1"}, {"B", "2"}}, 0},
                                             {"GET", "/", {{"B", "2"}, {"A", "1"}}, 0},
                                             {"GET", "/", {{"A", "1"}, {"B", "2"}}, 0}};
    EXPECT_EQ(requests.size(), 2u);  // header order counts
    std::unordered_set<HTTPResponseHead> heads{{"HTTP/1.1", 200, "OK", {}}, {"HTTP/1.1", 200, "OK", {}}};
    EXPECT_EQ(heads.size(), 1u);
}

TEST(HTTPResponseHeadTests, HeaderLookupIgnoresCaseAndTakesTheLast) {
    HTTPResponseHead head{"HTTP/1.1", 200, "OK", {{"X-A", "1"}, {"x-a", "2"}, {"Other", "3"}}};
    EXPECT_EQ(head.value("X-A"), "2");
    EXPECT_EQ(head.value("OTHER"), "3");
    EXPECT_FALSE(head.value("missing"));
}

TEST(HTTPResponseHeadTests, FramingAndKeepAliveFromTheHeaders) {
    auto with = [](std::string version, std::vector<HTTPHeader> headers) {
        return HTTPResponseHead{std::move(version), 200, "OK", std::move(headers)};
    };
    struct Chunked {
        const char* encoding;
        bool chunked;
    };
    for (const Chunked& c : {Chunked{"chunked", true}, Chunked{"gzip, chunked", true}, Chunked{" Chunked ", true},
                             Chunked{"gzip,chunked,", true}, Chunked{"chunked, gzip", false}, Chunked{"", false},
                             Chunked{",", false}, Chunked{"xchunked", false}}) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(with("HTTP/1.1", {{"Transfer-Encoding", c.encoding}}).isChunked(), c.chunked);
    }
    EXPECT_FALSE(with("HTTP/1.1", {}).isChunked());

    struct Length {
        const char* value;
        std::optional<std::int64_t> length;
    };
    for (const Length& c :
         {Length{"10", 10}, Length{" 10 ", 10}, Length{"10, 10", 10}, Length{"+7", 7}, Length{"0", 0},
          Length{"10, 11", std::nullopt}, Length{"", std::nullopt}, Length{"-1", std::nullopt},
          Length{"ten", std::nullopt}, Length{"10, ,10", std::nullopt}, Length{"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(with("HTTP/1.1", {{"Content-Length", c.value}}).contentLength(), c.length);
    }

    EXPECT_TRUE(with("HTTP/1.1", {}).keepAlive());
    EXPECT_FALSE(with("HTTP/1.1", {{"Connection", "Close"}}).keepAlive());
    EXPECT_FALSE(with("HTTP/1.1", {{"Connection", "keep-alive, close"}}).keepAlive());
    EXPECT_FALSE(with("HTTP/1.0", {}).keepAlive());
    EXPECT_TRUE(with("HTTP/1.0", {{"Connection", "Keep-Alive"}}).keepAlive());
}

}  // namespace
}  // namespace kestrava
