#include "SpeedTest/Engine/Internet/FastServerDirectory.hpp"

#include "SpeedTest/Engine/Internet/FastAPI.hpp"
#include "SpeedTest/Engine/Internet/URLReference.hpp"
#include "SpeedTest/HTTP/HTTPEndpoint.hpp"
#include "SpeedTest/HTTP/HTTPText.hpp"

#include <map>
#include <mutex>

namespace kestrava {

namespace {

// Tokens read from a service's page, by the page's URL, for the process.
struct TokenCache {
    std::mutex mutex;
    std::map<std::string, std::string> tokens;
};

TokenCache& tokenCache() {
    static TokenCache cache;
    return cache;
}

bool isSecure(const URL& url) { return detail::equalsIgnoringCase(url.scheme, "https"); }

bool isRedirect(std::int64_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

FastServerDirectory::FastServerDirectory(NetworkRoute route, FastServiceSettings service)
    : route_(std::move(route)), service_(std::move(service)) {}

HTTPConnection::Options FastServerDirectory::connectionOptions() {
    HTTPConnection::Options options;
    options.noDelay = false;
    options.connectTimeout = 9;
    options.stallTimeout = 9;
    options.requestTimeout = 60;
    options.maxReceiveLength = 1'048'576;
    options.uploadBlocksInFlight = 4;
    return options;
}

void FastServerDirectory::clearCachedTokens() {
    auto& cache = tokenCache();
    std::lock_guard lock(cache.mutex);
    cache.tokens.clear();
}

std::optional<std::string> FastServerDirectory::cachedToken() const {
    auto& cache = tokenCache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.tokens.find(URLReference::text(service_.homeURL));
    if (found == cache.tokens.end()) return std::nullopt;
    return found->second;
}

void FastServerDirectory::storeToken(std::optional<std::string> token) const {
    auto& cache = tokenCache();
    std::lock_guard lock(cache.mutex);
    const std::string key = URLReference::text(service_.homeURL);
    if (token)
        cache.tokens[key] = std::move(*token);
    else
        cache.tokens.erase(key);
}

HTTPConnection::Response FastServerDirectory::get(const URL& start, std::int64_t collectLimit,
                                                  std::stop_token stop) const {
    URL url = start;
    for (int redirects = 0;;) {
        const auto endpoint = HTTPEndpoint::from(url, false);
        if (!endpoint) throw FastAPI::APIError::malformed(service_.serviceName, FastAPI::APIError::invalidURL);
        HTTPConnection connection(*endpoint, route_, connectionOptions());
        HTTPConnection::Response response;
        try {
            connection.connect(stop);
            HTTPRequest request{"GET", url.requestTarget(), {{"Accept", "text/html,application/json,*/*"}}, 0};
            response = connection.perform(request, nullptr, nullptr, collectLimit, {}, stop);
        } catch (...) {
            connection.cancel();
            throw;
        }
        connection.cancel();
        if (isRedirect(response.head.status)) {
            if (const auto location = response.head.value("Location")) {
                if (auto next = URLReference::resolve(url, *location)) {
                    // What began on HTTPS stays on it: the page and the API carry the token.
                    if (isSecure(url) && !isSecure(*next))
                        throw FastAPI::APIError::malformed(service_.serviceName, FastAPI::APIError::insecureRedirect);
                    if (redirects == maxRedirects)
                        throw FastAPI::APIError::malformed(service_.serviceName, FastAPI::APIError::tooManyRedirects);
                    ++redirects;
                    url = std::move(*next);
                    continue;
                }
            }
        }
        return response;
    }
}

FastServerDirectory::Token FastServerDirectory::token(std::stop_token stop) const {
    if (auto cached = cachedToken()) return {std::move(*cached), true};
    const Token builtIn{service_.builtInToken, false};
    try {
        const auto page = get(service_.homeURL, pageLimit, stop);
        if (page.head.status < 200 || page.head.status > 299) return builtIn;
        const auto path = FastAPI::scriptPath(page.text());
        if (!path) return builtIn;
        const auto scriptURL = URLReference::resolve(service_.homeURL, *path);
        if (!scriptURL) return builtIn;
        const auto script = get(*scriptURL, scriptLimit, stop);
        if (script.head.status < 200 || script.head.status > 299) return builtIn;
        auto found = FastAPI::token(script.text());
        if (!found) return builtIn;
        storeToken(*found);
        return {std::move(*found), true};
    } catch (...) {
        // A stop included: the caller sees its own stop at its next step.
        return builtIn;
    }
}

FastServerList FastServerDirectory::servers(const std::string& token, std::stop_token stop) const {
    const auto url = FastAPI::apiURL(service_, token, urlCount);
    if (!url) throw FastAPI::APIError::malformed(service_.serviceName, FastAPI::APIError::invalidURL);
    const auto response = get(*url, apiLimit, stop);
    if (response.head.status == 403) throw FastAPI::APIError::invalidToken(service_.serviceName);
    if (response.head.status < 200 || response.head.status > 299)
        throw FastAPI::APIError::status(service_.serviceName, static_cast<int>(response.head.status));
    const std::string body(response.body.begin(), response.body.end());
    return FastAPI::parseServerList(body, service_.serviceName);
}

FastServerList FastServerDirectory::serverList(const Token& token, std::stop_token stop, Token* used) const {
    try {
        auto list = servers(token.value, stop);
        if (used) *used = token;
        return list;
    } catch (const FastAPI::APIError& error) {
        if (error.kind != FastAPI::APIError::Kind::invalidToken || token.value == service_.builtInToken) throw;
    }
    storeToken(std::nullopt);
    auto list = servers(service_.builtInToken, stop);
    if (used) *used = {service_.builtInToken, false};
    return list;
}

}  // namespace kestrava
