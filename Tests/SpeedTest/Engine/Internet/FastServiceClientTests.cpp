// The service's client: its URLs, the page and script scrape, the payload,
// the range sizes, and the directory against the fake service.
#include "FakeFastService.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Engine/Internet/FastAPI.hpp"
#include "SpeedTest/Engine/Internet/FastRangeSizer.hpp"
#include "SpeedTest/Engine/Internet/FastServerDirectory.hpp"
#include "SpeedTest/Engine/Internet/URLReference.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kestrava {
namespace {

using testing::FakeFastService;
using APIError = FastAPI::APIError;

// Made before any test runs: the client's store is then the test authority alone.
[[maybe_unused]] const auto& certificates = testing::TestCertificates::shared();

URL url(const std::string& text) {
    auto parsed = URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(URL{});
}

TEST(FastAPITests, APIURLHoldsTheCountToOneToFive) {
    FastServiceSettings service;
    const struct {
        int count;
        std::string query;
    } cases[] = {
        {0, "https=true&token=Abc123&urlCount=1"},
        {-3, "https=true&token=Abc123&urlCount=1"},
        {3, "https=true&token=Abc123&urlCount=3"},
        {7, "https=true&token=Abc123&urlCount=5"},
    };
    for (const auto& c : cases) {
        const auto got = FastAPI::apiURL(service, "Abc123", c.count);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->scheme, "https");
        EXPECT_EQ(got->host, "api.fast.com");
        EXPECT_EQ(got->path, "/netflix/speedtest/v2");
        EXPECT_EQ(got->query, c.query) << c.count;
    }
    // A token can never add query items of its own.
    EXPECT_EQ(FastAPI::apiURL(service, "a&urlCount=9", 5)->query, "https=true&token=a%26urlCount%3D9&urlCount=5");
    service.apiHost = "localhost:8443";
    EXPECT_EQ(FastAPI::apiURL(service, "t", 5)->port, 8443u);
}

TEST(FastAPITests, RangeURLs) {
    const struct {
        std::string in;
        long long size;
        std::string path;
        std::optional<std::string> query;
    } cases[] = {
        {"https://h.example/speedtest?c=br&e=1", 1000, "/speedtest/range/0-1000", "c=br&e=1"},
        {"https://h.example/a/speedtest/b", 1000, "/a/speedtest/range/0-1000/b", std::nullopt},
        {"https://h.example/x/", 1000, "/x/range/0-1000", std::nullopt},
        {"https://h.example/x", 1000, "/x/range/0-1000", std::nullopt},
        {"https://h.example", 1000, "/range/0-1000", std::nullopt},
        {"http://h.example:8080/speedtest/speedtest", -5, "/speedtest/range/0-0/speedtest", std::nullopt},
    };
    for (const auto& c : cases) {
        const URL got = FastAPI::rangeURL(url(c.in), c.size);
        EXPECT_EQ(got.path, c.path) << c.in;
        EXPECT_EQ(got.query, c.query) << c.in;
        EXPECT_EQ(got.host, "h.example");
    }
}

TEST(FastAPITests, ScriptAndTokenScrape) {
    EXPECT_EQ(FastAPI::scriptPath(R"(<script src="/app-/x.js"></script><script src="/app-9f0e1d.js">)"),
              "/app-9f0e1d.js");
    EXPECT_EQ(FastAPI::scriptPath(R"(<script src="/APP-abc.js"><script src="/app-ABC.js">)"), std::nullopt);
    EXPECT_EQ(FastAPI::scriptPath(R"(src="/app-abc.json")"), "/app-abc.js");
    EXPECT_EQ(FastAPI::scriptPath("<html></html>"), std::nullopt);

    EXPECT_EQ(FastAPI::token(R"(x={token:"",b:1};y={token:"Ab12Cd",c:2})"), "Ab12Cd");
    EXPECT_EQ(FastAPI::token(R"(token: "spaced", token:"a-b")"), std::nullopt);
    EXPECT_EQ(FastAPI::token(R"(token:"unterminated)"), std::nullopt);
}

TEST(FastAPITests, ServerListPayloads) {
    const auto list = FastAPI::parseServerList(
        R"({"client":{"ip":"203.0.113.7","asn":"64500","isp":"ISP","location":{"city":"Campinas","country":"BR"},"extra":1},
            "targets":[{"url":"ftp://x/speedtest"},{"url":"https://a.example/speedtest?x=1","location":{"city":"SÃO PAULO","country":null}},
                       {"url":"HTTP://b.example/speedtest"},{"url":"not a url"},{"url":"http://c.example/s","location":null}]})",
        "Svc");
    ASSERT_EQ(list.targets.size(), 2u);
    EXPECT_EQ(list.targets[0].url.host, "a.example");
    EXPECT_EQ(list.targets[0].city, "SÃO PAULO");
    EXPECT_EQ(list.targets[0].country, std::nullopt);
    EXPECT_EQ(list.targets[1].url.host, "c.example");
    EXPECT_EQ(list.client, (FastClientInfo{"203.0.113.7", "64500", "ISP", "Campinas", "BR"}));

    const auto noLocation =
        FastAPI::parseServerList(R"({"client":{"ip":"1.2.3.4"},"targets":[{"url":"https://a/s"}]})", "Svc");
    EXPECT_EQ(noLocation.client, (FastClientInfo{"1.2.3.4", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(FastAPI::parseServerList(R"({"targets":[{"url":"https://a/s"}]})", "Svc").client, FastClientInfo{});

    const struct {
        std::string body;
        APIError expected;
    } failures[] = {
        {R"({"targets":[{"url":"ftp://a/s"}]})", APIError::noTargets("Svc")},
        {R"({"targets":[{"url":"https:///localhost:8443/s"}]})", APIError::noTargets("Svc")},
        {R"({"client":{}})", APIError::noTargets("Svc")},
        {R"({"targets":[]})", APIError::noTargets("Svc")},
        {"<html>", APIError::malformed("Svc", "JSON inválido")},
        {"[]", APIError::malformed("Svc", "JSON inválido")},
        {R"({"targets":{"url":"https://a/s"}})", APIError::malformed("Svc", "JSON inválido")},
        {R"({"targets":[{"location":{}}]})", APIError::malformed("Svc", "JSON inválido")},
        {R"({"targets":[{"url":5}]})", APIError::malformed("Svc", "JSON inválido")},
        {R"({"targets":[{"url":"https://a/s","location":{"city":7}}]})", APIError::malformed("Svc", "JSON inválido")},
        {R"({"client":{"ip":1},"targets":[{"url":"https://a/s"}]})", APIError::malformed("Svc", "JSON inválido")},
    };
    for (const auto& f : failures) {
        try {
            FastAPI::parseServerList(f.body, "Svc");
            ADD_FAILURE() << f.body;
        } catch (const APIError& error) {
            EXPECT_EQ(error, f.expected) << f.body;
        }
    }
}

TEST(FastAPITests, ErrorTexts) {
    EXPECT_STREQ(APIError::status("Fast.com", 500).what(), "A API do Fast.com respondeu 500.");
    EXPECT_STREQ(APIError::malformed("Fast.com", "redirecionamentos demais").what(),
                 "Resposta inesperada do Fast.com (redirecionamentos demais).");
    EXPECT_STREQ(APIError::invalidToken("Fast.com").what(), "O Fast.com recusou o token do aplicativo.");
    EXPECT_STREQ(APIError::noTargets("Fast.com").what(), "O Fast.com não indicou servidores para o teste.");
}

TEST(FastAPITests, RangeSizerCountsDownPerHost) {
    FastRangeSizer sizer(10);
    EXPECT_EQ(sizer.size("a"), 10);
    for (int i = 0; i < 3; ++i) sizer.completed("a");
    EXPECT_EQ(sizer.size("a"), 7);
    EXPECT_EQ(sizer.size("b"), 10);
    for (int i = 0; i < 8; ++i) sizer.completed("a");
    EXPECT_EQ(sizer.size("a"), 1);

    FastRangeSizer shared(1'000'000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) shared.completed("h");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.size("h"), 996'000);
}

TEST(FastAPITests, RelativeReferences) {
    const URL base = url("https://h.example:8443/dir/page?q=1#top");
    const struct {
        std::string reference, expected;
    } cases[] = {
        {"/app-1.js", "https://h.example:8443/app-1.js"},     {"app-1.js", "https://h.example:8443/dir/app-1.js"},
        {"../x/./y", "https://h.example:8443/x/y"},           {"?z=2", "https://h.example:8443/dir/page?z=2"},
        {"", "https://h.example:8443/dir/page?q=1"},          {"//other.example/p", "https://other.example/p"},
        {"http://plain.example/p", "http://plain.example/p"}, {" /spaced ", "https://h.example:8443/spaced"},
    };
    for (const auto& c : cases) {
        const auto got = URLReference::resolve(base, c.reference);
        ASSERT_TRUE(got) << c.reference;
        EXPECT_EQ(URLReference::text(*got), c.expected) << c.reference;
    }
    EXPECT_FALSE(URLReference::resolve(base, "/with space"));
    EXPECT_FALSE(URLReference::resolve(base, "mailto:x@y"));

    // A base whose host hides a delimiter never lends it to a relative reference.
    URL hidden = base;
    hidden.host = "trusted.example@evil.example";
    EXPECT_FALSE(URLReference::resolve(hidden, "/next"));
    EXPECT_FALSE(URL::parse("https://trusted.example%40evil.example/page"));

    // A host that needs percent-encoding is written with it, so it reads back the same (found by fuzzing).
    const URL encoded = url("https://caf%C3%A9.example%7B/p");
    EXPECT_EQ(encoded.host, "caf\xC3\xA9.example{");
    EXPECT_EQ(URLReference::text(encoded), "https://caf%C3%A9.example%7B/p");
    EXPECT_EQ(URL::parse(URLReference::text(encoded)), encoded);
    EXPECT_EQ(URLReference::resolve(encoded, "/q")->host, encoded.host);
}

TEST(FastAPITests, SettingsFallBackToDefaultsWhenUnusable) {
    testing::TempFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    const FastServiceSettings standard;
    EXPECT_EQ(URLReference::text(standard.homeURL), "https://fast.com/");
    EXPECT_EQ(standard.apiHost, "api.fast.com");
    EXPECT_EQ(standard.serviceName, "Fast.com");
    EXPECT_EQ(standard.builtInToken.size(), 32u);
    EXPECT_EQ(standard.lossAddress, IPv4Address(1, 1, 1, 1));

    auto read = FastServiceSettings::read(defaults);
    EXPECT_EQ(read.apiHost, standard.apiHost);

    defaults.set(FastServiceSettings::homeURLKey, "http://plain.example/");
    defaults.set(FastServiceSettings::apiHostKey, "evil.example/x?token=");
    defaults.set(FastServiceSettings::tokenKey, "has space");
    defaults.set(FastServiceSettings::lossAddressKey, "1.2.3");
    defaults.set(FastServiceSettings::serviceNameKey, std::int64_t{5});
    read = FastServiceSettings::read(defaults);
    EXPECT_EQ(URLReference::text(read.homeURL), "https://fast.com/");
    EXPECT_EQ(read.apiHost, "api.fast.com");
    EXPECT_EQ(read.builtInToken, standard.builtInToken);
    EXPECT_EQ(read.lossAddress, standard.lossAddress);
    EXPECT_EQ(read.serviceName, "Fast.com");

    defaults.set(FastServiceSettings::homeURLKey, "https://speed.example:8443/start");
    defaults.set(FastServiceSettings::apiHostKey, "api.speed.example:8443");
    defaults.set(FastServiceSettings::tokenKey, "Tok3n");
    defaults.set(FastServiceSettings::lossAddressKey, "9.9.9.9");
    defaults.set(FastServiceSettings::serviceNameKey, "Speed");
    read = FastServiceSettings::read(defaults);
    EXPECT_EQ(URLReference::text(read.homeURL), "https://speed.example:8443/start");
    EXPECT_EQ(read.apiHost, "api.speed.example:8443");
    EXPECT_EQ(read.builtInToken, "Tok3n");
    EXPECT_EQ(read.lossAddress, IPv4Address(9, 9, 9, 9));
    EXPECT_EQ(read.serviceName, "Speed");
}

class DirectoryTests : public ::testing::Test {
protected:
    void SetUp() override { FastServerDirectory::clearCachedTokens(); }
    void TearDown() override { FastServerDirectory::clearCachedTokens(); }
};

TEST_F(DirectoryTests, TokenIsScrapedOnceAndKept) {
    FakeFastService service;
    FastServerDirectory directory(NetworkRoute{}, service.settings());
    EXPECT_EQ(directory.token(), (FastServerDirectory::Token{FakeFastService::scrapedToken, true}));
    EXPECT_EQ(directory.token(), (FastServerDirectory::Token{FakeFastService::scrapedToken, true}));
    EXPECT_EQ(service.count("/app-"), 1);
    EXPECT_EQ(service.count("/"), 2);  // the page and the script, once each

    const auto list = directory.serverList(directory.token());
    ASSERT_EQ(list.targets.size(), 2u);
    EXPECT_EQ(list.targets[1].url.host, "127.0.0.1");
    EXPECT_EQ(list.client.isp, "Provedor Exemplo");
    EXPECT_EQ(service.apiTokens(), std::vector<std::string>{FakeFastService::scrapedToken});
    const auto api = service.requests().back();
    EXPECT_EQ(api.target,
              std::string("/netflix/speedtest/v2?https=true&token=") + FakeFastService::scrapedToken + "&urlCount=5");
}

TEST_F(DirectoryTests, FailedScrapesGiveTheBuiltInTokenAndCacheNothing) {
    const FastServerDirectory::Token builtIn{FakeFastService::builtInToken, false};
    {
        FakeFastService service({.pageNamesScript = false});
        FastServerDirectory directory(NetworkRoute{}, service.settings());
        EXPECT_EQ(directory.token(), builtIn);
        EXPECT_EQ(directory.token(), builtIn);
        EXPECT_EQ(service.count("/app-"), 0);
        EXPECT_EQ(service.count("/"), 2);  // nothing cached: the page again
    }
    {
        FakeFastService service({.scriptHoldsToken = false});
        EXPECT_EQ(FastServerDirectory(NetworkRoute{}, service.settings()).token(), builtIn);
    }
    // Nothing listening there: the request fails, the token does not.
    FastServiceSettings gone = FakeFastService().settings();
    EXPECT_EQ(FastServerDirectory(NetworkRoute{}, gone).token().scraped, false);
}

TEST_F(DirectoryTests, RefusedScrapedTokenFallsBackToTheBuiltInOne) {
    FakeFastService service({.refuseScrapedToken = true});
    FastServerDirectory directory(NetworkRoute{}, service.settings());
    const auto token = directory.token();
    ASSERT_TRUE(token.scraped);
    FastServerDirectory::Token used;
    const auto list = directory.serverList(token, {}, &used);
    EXPECT_EQ(list.targets.size(), 2u);
    EXPECT_EQ(used, (FastServerDirectory::Token{FakeFastService::builtInToken, false}));
    EXPECT_EQ(service.apiTokens(),
              (std::vector<std::string>{FakeFastService::scrapedToken, FakeFastService::builtInToken}));
    // The refused token was forgotten: the next test reads the page again.
    EXPECT_EQ(directory.token().scraped, true);
    EXPECT_EQ(service.count("/app-"), 2);
}

TEST_F(DirectoryTests, RefusedBuiltInTokenFailsAtOnce) {
    FakeFastService service({.pageNamesScript = false, .refuseBuiltInToken = true});
    FastServerDirectory directory(NetworkRoute{}, service.settings());
    try {
        directory.serverList(directory.token());
        ADD_FAILURE();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::invalidToken("Fast.com"));
    }
    EXPECT_EQ(service.apiTokens().size(), 1u);

    FakeFastService both({.refuseScrapedToken = true, .refuseBuiltInToken = true});
    FastServerDirectory second(NetworkRoute{}, both.settings());
    EXPECT_THROW(second.serverList(second.token()), APIError);
    EXPECT_EQ(both.apiTokens().size(), 2u);
}

TEST_F(DirectoryTests, RedirectsUpToThree) {
    const struct {
        int redirects;
        bool ok;
    } cases[] = {{1, true}, {3, true}, {4, false}, {6, false}};
    for (const auto& c : cases) {
        FakeFastService service({.apiRedirects = c.redirects});
        FastServerDirectory directory(NetworkRoute{}, service.settings());
        if (c.ok) {
            EXPECT_EQ(directory.servers(FakeFastService::builtInToken).targets.size(), 2u) << c.redirects;
            EXPECT_EQ(service.count("/hop/"), c.redirects);
        } else {
            try {
                directory.servers(FakeFastService::builtInToken);
                ADD_FAILURE() << c.redirects;
            } catch (const APIError& error) {
                EXPECT_EQ(error, APIError::malformed("Fast.com", "redirecionamentos demais"));
            }
            EXPECT_EQ(service.count("/hop/"), 3) << c.redirects;
        }
    }
    FakeFastService noLocation({.apiRedirects = 1, .redirectWithoutLocation = true});
    FastServerDirectory directory(NetworkRoute{}, noLocation.settings());
    EXPECT_EQ(directory.get(*FastAPI::apiURL(noLocation.settings(), "x", 5), 100).head.status, 302);
    try {
        directory.servers(FakeFastService::builtInToken);
        ADD_FAILURE();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::status("Fast.com", 302));
    }
}

TEST_F(DirectoryTests, ARedirectFromHTTPSToPlainHTTPIsRefused) {
    FakeFastService service({.apiRedirects = 1, .redirectToPlain = true});
    FastServerDirectory directory(NetworkRoute{}, service.settings());
    try {
        directory.servers(FakeFastService::builtInToken);
        ADD_FAILURE();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::malformed("Fast.com", "redirecionamento de HTTPS para HTTP"));
        EXPECT_EQ(std::string(error.what()), "Resposta inesperada do Fast.com (redirecionamento de HTTPS para HTTP).");
    }
    EXPECT_EQ(service.count("/hop/"), 0) << "the plain address was never asked";
}

TEST_F(DirectoryTests, UnaddressableAndUnverifiableURLs) {
    FakeFastService service;
    FastServerDirectory directory(NetworkRoute{}, service.settings());
    try {
        directory.get(url("ftp://localhost/"), 10);
        ADD_FAILURE();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::malformed("Fast.com", "URL inválida"));
    }
    EXPECT_THROW(directory.get(url("https://localhost:70000/"), 10), APIError);
    // The certificate names "localhost" only: the address is refused, never trusted.
    try {
        directory.get(url("https://127.0.0.1:" + std::to_string(service.securePort()) + "/"), 10);
        ADD_FAILURE();
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.kind, NetworkFailure::Kind::tls) << failure.what();
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(directory.get(service.settings().homeURL, 10, stop.get_token()), CancellationError);
}

}  // namespace
}  // namespace kestrava
