#pragma once
#include "SpeedTest/Engine/Internet/FastServerList.hpp"
#include "SpeedTest/Engine/Internet/FastServiceSettings.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/NetworkRoute.hpp"
#include "SpeedTest/HTTP/URL.hpp"

#include <cstdint>
#include <stop_token>
#include <string>

namespace kestrava {

// The client of the public speed-test service on one route: the application
// token (read from the service's web page, kept for the life of the process,
// the built-in token when the page yields none) and the list of test
// servers. Calls block; a stop request ends them with CancellationError.
class FastServerDirectory {
public:
    struct Token {
        std::string value;
        bool scraped = false;  // read from the web page, not the built-in one
        friend bool operator==(const Token&, const Token&) = default;
    };

    static constexpr std::int64_t pageLimit = 524'288;
    static constexpr std::int64_t scriptLimit = 4'194'304;
    static constexpr std::int64_t apiLimit = 262'144;
    static constexpr int maxRedirects = 3;
    static constexpr int urlCount = 5;

    FastServerDirectory(NetworkRoute route, FastServiceSettings service);

    // Never fails: any failure of the scrape gives the built-in token.
    Token token(std::stop_token stop = {}) const;
    // One GET on a new connection, following at most three redirects. Throws
    // FastAPI::APIError malformed for a URL it cannot address or a fourth
    // redirect, NetworkFailure and CancellationError as the client does.
    HTTPConnection::Response get(const URL& url, std::int64_t collectLimit, std::stop_token stop = {}) const;
    // Throws APIError invalidToken (403), status (other than 2xx), malformed
    // or noTargets, or what get throws.
    FastServerList servers(const std::string& token, std::stop_token stop = {}) const;
    // servers(), once more with the built-in token when the service refuses a
    // token read from its page (which is then forgotten). `used`, when given,
    // receives the token the list was obtained with.
    FastServerList serverList(const Token& token, std::stop_token stop = {}, Token* used = nullptr) const;

    const NetworkRoute& route() const noexcept { return route_; }
    const FastServiceSettings& service() const noexcept { return service_; }

    static HTTPConnection::Options connectionOptions();
    // Forgets every token read so far.
    static void clearCachedTokens();

private:
    std::optional<std::string> cachedToken() const;
    void storeToken(std::optional<std::string> token) const;

    NetworkRoute route_;
    FastServiceSettings service_;
};

}  // namespace kestrava
