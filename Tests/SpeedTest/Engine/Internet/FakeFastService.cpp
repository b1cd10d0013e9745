#include "FakeFastService.hpp"

#include <chrono>
#include <thread>

namespace kestrava::testing {

using namespace std::chrono_literals;

struct FakeFastService::State {
    Modes modes;
    std::uint16_t securePort = 0, plainPort = 0;
    mutable std::mutex mutex;
    std::vector<Seen> seen;
    std::vector<std::string> tokens;

    void serve(TestStream& stream, bool secure) {
        while (auto head = stream.readHead()) {
            const std::size_t space = head->find(' ');
            const std::size_t second = head->find(' ', space + 1);
            const std::string method = head->substr(0, space);
            const std::string target = head->substr(space + 1, second - space - 1);
            {
                std::lock_guard lock(mutex);
                seen.push_back({method, target, secure});
            }
            const auto length = TestStream::contentLength(*head).value_or(0);
            if (!stream.readBody(length)) return;
            if (!answer(stream, method, target)) return;
        }
    }

    static bool reply(TestStream& stream, const std::string& status, const std::string& body,
                      const std::string& extra = "") {
        return stream.write("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                            extra + "\r\n" + body);
    }

    std::string serverList() const {
        if (!modes.apiBody.empty()) return modes.apiBody;
        std::string targets = R"({"url":"https://localhost:)" + std::to_string(securePort) +
                              R"(/speedtest?c=br&n=1","location":{"city":"SÃO PAULO","country":"BR"}})";
        if (!modes.oneTarget)
            targets += R"(,{"url":"http://127.0.0.1:)" + std::to_string(plainPort) +
                       R"(/speedtest","location":{"city":"rio de janeiro","country":"BR"}})";
        return R"({"client":{"ip":"203.0.113.7","asn":"64500","isp":"Provedor Exemplo","location":{"city":"Campinas","country":"BR"}},"targets":[)" +
               targets + "]}";
    }

    bool answer(TestStream& stream, const std::string& method, const std::string& target) {
        if (target == "/" || target == "/index.html") {
            const std::string page = modes.pageNamesScript
                                         ? R"(<html><head><script src="/app-3f9a1c.js"></script></head></html>)"
                                         : "<html><body>sem script</body></html>";
            return reply(stream, "200 OK", page);
        }
        if (target == "/app-3f9a1c.js") {
            const std::string script = modes.scriptHoldsToken ? std::string(R"(var a={apiEndpoint:"x",token:")") +
                                                                    scrapedToken + R"(",urlCount:5};)"
                                                              : "var a={};";
            return reply(stream, "200 OK", script);
        }
        if (target.starts_with("/netflix/speedtest/v2") || target.starts_with("/hop/")) {
            int hop = 0;
            if (target.starts_with("/hop/")) hop = std::stoi(target.substr(5));
            if (hop < modes.apiRedirects) {
                if (modes.redirectWithoutLocation) return reply(stream, "302 Found", "");
                // Relative and absolute forms, as services mix them.
                const std::string next =
                    modes.redirectToPlain
                        ? "http://127.0.0.1:" + std::to_string(plainPort) + "/hop/" + std::to_string(hop + 1)
                    : hop % 2 == 0
                        ? "/hop/" + std::to_string(hop + 1)
                        : "https://localhost:" + std::to_string(securePort) + "/hop/" + std::to_string(hop + 1);
                return reply(stream, "302 Found", "", "Location: " + next + "\r\n");
            }
            if (hop == 0) {
                const std::size_t at = target.find("token=");
                const std::string token = target.substr(at + 6, target.find('&', at) - at - 6);
                {
                    std::lock_guard lock(mutex);
                    tokens.push_back(token);
                }
                if ((token == scrapedToken && modes.refuseScrapedToken) ||
                    (token == builtInToken && modes.refuseBuiltInToken) ||
                    (token != scrapedToken && token != builtInToken))
                    return reply(stream, "403 Forbidden", "{}");
            }
            return reply(stream, "200 OK", serverList(), "Content-Type: application/json\r\n");
        }
        if (target.starts_with("/speedtest/range/0-")) {
            const std::size_t dash = target.find('-');
            const long long size = std::stoll(target.substr(dash + 1));
            if (size == 0) return reply(stream, modes.failProbes ? "500 Internal Server Error" : "200 OK", "");
            if (method == "POST") return reply(stream, modes.failUploads ? "500 Internal Server Error" : "200 OK", "");
            if (!stream.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")) return false;
            // Paced pieces, so that a phase's connections do not take the machine.
            static const std::string piece(65536, 'r');
            for (long long left = size; left > 0;) {
                const auto n = static_cast<std::size_t>(std::min<long long>(left, piece.size()));
                if (!stream.write(std::string_view(piece).substr(0, n))) return false;
                left -= static_cast<long long>(n);
                std::this_thread::sleep_for(2ms);
            }
            return true;
        }
        return reply(stream, "404 Not Found", "");
    }
};

FakeFastService::FakeFastService() : FakeFastService(Modes{}) {}

FakeFastService::FakeFastService(Modes modes) : state_(std::make_shared<State>()) {
    state_->modes = std::move(modes);
    auto state = state_;
    secure_ = std::make_unique<TestServer>([state](TestStream& s) { state->serve(s, true); },
                                           TestServer::Security::trustedCertificate);
    plain_ = std::make_unique<TestServer>([state](TestStream& s) { state->serve(s, false); });
    state_->securePort = secure_->port();
    state_->plainPort = plain_->port();
}

FakeFastService::~FakeFastService() {
    secure_.reset();
    plain_.reset();
}

FastServiceSettings FakeFastService::settings() const {
    FastServiceSettings settings;
    settings.homeURL = *URL::parse("https://localhost:" + std::to_string(securePort()) + "/");
    settings.apiHost = "localhost:" + std::to_string(securePort());
    settings.builtInToken = builtInToken;
    settings.lossAddress = IPv4Address(127, 0, 0, 1);
    return settings;
}

std::uint16_t FakeFastService::securePort() const { return state_->securePort; }
std::uint16_t FakeFastService::plainPort() const { return state_->plainPort; }

std::vector<FakeFastService::Seen> FakeFastService::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->seen;
}

int FakeFastService::count(const std::string& prefix) const {
    int n = 0;
    for (const auto& r : requests())
        if (r.target.starts_with(prefix)) ++n;
    return n;
}

std::vector<std::string> FakeFastService::apiTokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->tokens;
}

}  // namespace kestrava::testing
