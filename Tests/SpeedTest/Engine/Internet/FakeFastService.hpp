#pragma once
#include "SpeedTest/Engine/Internet/FastServiceSettings.hpp"
#include "SpeedTest/HTTP/TestServer.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrava::testing {

// The public speed-test service as the client meets it, on 127.0.0.1: the
// web page naming its script, the script holding the token, the server-list
// API and the test servers' ranged downloads and uploads. The page, script,
// API and one test server answer over TLS as "localhost" (the test
// authority's certificate); a second test server speaks plain HTTP on
// 127.0.0.1.
class FakeFastService {
public:
    static constexpr const char* scrapedToken = "ScrapedToken0123456789abcdefABCD";
    static constexpr const char* builtInToken = "BuiltInToken0123456789abcdefABCD";

    struct Modes {
        bool pageNamesScript = true;
        bool scriptHoldsToken = true;
        bool refuseScrapedToken = false;  // the API answers 403 to it
        bool refuseBuiltInToken = false;
        int apiRedirects = 0;  // 302 hops before the API answers
        bool redirectWithoutLocation = false;
        bool redirectToPlain = false;  // the hops lead to plain HTTP
        std::string apiBody;           // replaces the server list when set
        bool oneTarget = false;
        bool failUploads = false;  // uploads with a body get a 500
        bool failProbes = false;   // empty-range probes get a 500
    };

    FakeFastService();
    explicit FakeFastService(Modes modes);
    ~FakeFastService();

    // Settings that point every host of the service here.
    FastServiceSettings settings() const;
    std::uint16_t securePort() const;
    std::uint16_t plainPort() const;

    struct Seen {
        std::string method, target;
        bool secure = false;
    };
    std::vector<Seen> requests() const;
    int count(const std::string& prefix) const;
    // Tokens the API was asked with, in order.
    std::vector<std::string> apiTokens() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<TestServer> secure_, plain_;
};

}  // namespace kestrava::testing
