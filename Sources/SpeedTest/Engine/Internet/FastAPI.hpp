#pragma once
#include "SpeedTest/Engine/Internet/FastServerList.hpp"
#include "SpeedTest/Engine/Internet/FastServiceSettings.hpp"
#include "SpeedTest/HTTP/URL.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrava {

// The fixed parts of the service's interface: the server-list request, the
// byte-range URLs of its test servers, the token in its web page's script
// and the server list's payload.
struct FastAPI {
    FastAPI() = delete;

    static constexpr std::string_view apiPath = "/netflix/speedtest/v2";

    // An unusable answer from the service; what() is the user text.
    class APIError : public std::runtime_error {
    public:
        enum class Kind { status, malformed, invalidToken, noTargets };

        static APIError status(const std::string& serviceName, int code);
        static APIError malformed(const std::string& serviceName, const std::string& reason);
        static APIError invalidToken(const std::string& serviceName);
        static APIError noTargets(const std::string& serviceName);

        static constexpr const char* invalidURL = "URL inválida";
        static constexpr const char* tooManyRedirects = "redirecionamentos demais";
        static constexpr const char* insecureRedirect = "redirecionamento de HTTPS para HTTP";
        static constexpr const char* invalidJSON = "JSON inválido";

        Kind kind;
        int code = 0;        // status
        std::string reason;  // malformed

        friend bool operator==(const APIError& a, const APIError& b) {
            return a.kind == b.kind && a.code == b.code && a.reason == b.reason;
        }

    private:
        APIError(Kind kind, int code, std::string reason, const std::string& text);
    };

    // https://<api host>/netflix/speedtest/v2?https=true&token=…&urlCount=n,
    // the count held to 1…5. Nothing when the host setting does not form a URL.
    static std::optional<URL> apiURL(const FastServiceSettings& service, const std::string& token, int urlCount);
    // The test URL asking for bytes 0…size (0 when size is negative).
    static URL rangeURL(const URL& url, long long size);
    // The first "/app-<lower-case letters or digits>.js" in the page.
    static std::optional<std::string> scriptPath(std::string_view html);
    // The letters and digits of the first token:"…" in the script.
    static std::optional<std::string> token(std::string_view script);
    // Throws APIError malformed ("JSON inválido") or noTargets.
    static FastServerList parseServerList(std::string_view data, const std::string& serviceName);
};

}  // namespace kestrava
