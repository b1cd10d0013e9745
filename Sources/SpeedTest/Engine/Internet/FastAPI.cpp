#include "SpeedTest/Engine/Internet/FastAPI.hpp"

#include "SpeedTest/HTTP/HTTPEndpoint.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kestrava {

namespace {

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isLetterOrDigit(char c) { return isLowerOrDigit(c) || (c >= 'A' && c <= 'Z'); }

struct Unreadable {};

// A key that is missing or null reads as nothing; any other type than the
// one expected makes the payload unreadable.
const nlohmann::json* member(const nlohmann::json& object, const char* key, nlohmann::json::value_t type) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    if (found->type() != type) throw Unreadable{};
    return &*found;
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    if (const auto* value = member(object, key, nlohmann::json::value_t::string)) return value->get<std::string>();
    return std::nullopt;
}

struct Location {
    std::optional<std::string> city, country;
};

Location location(const nlohmann::json& object) {
    Location place;
    if (const auto* value = member(object, "location", nlohmann::json::value_t::object)) {
        place.city = text(*value, "city");
        place.country = text(*value, "country");
    }
    return place;
}

}  // namespace

FastAPI::APIError::APIError(Kind k, int c, std::string r, const std::string& text)
    : std::runtime_error(text), kind(k), code(c), reason(std::move(r)) {}

FastAPI::APIError FastAPI::APIError::status(const std::string& name, int code) {
    return {Kind::status, code, "", "A API do " + name + " respondeu " + std::to_string(code) + "."};
}

FastAPI::APIError FastAPI::APIError::malformed(const std::string& name, const std::string& reason) {
    return {Kind::malformed, 0, reason, "Resposta inesperada do " + name + " (" + reason + ")."};
}

FastAPI::APIError FastAPI::APIError::invalidToken(const std::string& name) {
    return {Kind::invalidToken, 0, "", "O " + name + " recusou o token do aplicativo."};
}

FastAPI::APIError FastAPI::APIError::noTargets(const std::string& name) {
    return {Kind::noTargets, 0, "", "O " + name + " não indicou servidores para o teste."};
}

std::optional<URL> FastAPI::apiURL(const FastServiceSettings& service, const std::string& token, int urlCount) {
    const int count = std::clamp(urlCount, 1, 5);
    // The token is letters and digits, so it needs no percent-encoding;
    // anything else is encoded rather than allowed to change the query.
    std::string encoded;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : token) {
        if (isLetterOrDigit(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    if (!FastServiceSettings::isHostText(service.apiHost)) return std::nullopt;
    return URL::parse("https://" + service.apiHost + std::string(apiPath) + "?https=true&token=" + encoded +
                      "&urlCount=" + std::to_string(count));
}

URL FastAPI::rangeURL(const URL& url, long long size) {
    const std::string range = "/range/0-" + std::to_string(std::max(size, 0LL));
    URL changed = url;
    if (const std::size_t at = changed.path.find("/speedtest"); at != std::string::npos) {
        changed.path.insert(at + std::string_view("/speedtest").size(), range);
    } else {
        if (changed.path.ends_with('/')) changed.path.pop_back();
        changed.path += range;
    }
    return changed;
}

std::optional<std::string> FastAPI::scriptPath(std::string_view html) {
    constexpr std::string_view prefix = "/app-";
    for (std::size_t at = html.find(prefix); at != std::string_view::npos; at = html.find(prefix, at + 1)) {
        std::size_t end = at + prefix.size();
        while (end < html.size() && isLowerOrDigit(html[end])) ++end;
        if (end == at + prefix.size()) continue;
        if (html.substr(end, 3) == ".js") return std::string(html.substr(at, end + 3 - at));
    }
    return std::nullopt;
}

std::optional<std::string> FastAPI::token(std::string_view script) {
    constexpr std::string_view prefix = "token:\"";
    for (std::size_t at = script.find(prefix); at != std::string_view::npos; at = script.find(prefix, at + 1)) {
        const std::size_t begin = at + prefix.size();
        std::size_t end = begin;
        while (end < script.size() && isLetterOrDigit(script[end])) ++end;
        if (end > begin && end < script.size() && script[end] == '"')
            return std::string(script.substr(begin, end - begin));
    }
    return std::nullopt;
}

FastServerList FastAPI::parseServerList(std::string_view data, const std::string& serviceName) {
    FastServerList list;
    try {
        const auto payload = nlohmann::json::parse(data);
        if (!payload.is_object()) throw Unreadable{};
        if (const auto* client = member(payload, "client", nlohmann::json::value_t::object)) {
            list.client.ip = text(*client, "ip");
            list.client.asn = text(*client, "asn");
            list.client.isp = text(*client, "isp");
            const Location place = location(*client);
            list.client.city = place.city;
            list.client.country = place.country;
        }
        if (const auto* targets = member(payload, "targets", nlohmann::json::value_t::array)) {
            for (const auto& target : *targets) {
                if (!target.is_object()) throw Unreadable{};
                const auto link = text(target, "url");
                if (!link) throw Unreadable{};
                const Location place = location(target);
                auto url = URL::parse(*link);
                // Only servers the HTTP client can address ("https:///x" parses, but names no host).
                if (!url || (url->scheme != "https" && url->scheme != "http") || !HTTPEndpoint::from(*url)) continue;
                list.targets.push_back({std::move(*url), place.city, place.country});
            }
        }
    } catch (const Unreadable&) {
        throw APIError::malformed(serviceName, APIError::invalidJSON);
    } catch (const nlohmann::json::exception&) {
        throw APIError::malformed(serviceName, APIError::invalidJSON);
    }
    if (list.targets.empty()) throw APIError::noTargets(serviceName);
    return list;
}

}  // namespace kestrava
