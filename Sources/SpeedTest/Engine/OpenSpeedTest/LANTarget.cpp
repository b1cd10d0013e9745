#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"

#include "Base/DecodingError.hpp"
#include "Base/HashCombine.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

LANTarget::LANTarget(IPv4Address host, std::uint16_t port, std::optional<bool> https, std::optional<std::string> name,
                     bool isProbe)
    : host(host), port(port), https(https.value_or(port == defaultHTTPSPort)), name(std::move(name)) {
    if (isProbe) this->isProbe = true;
}

std::string LANTarget::id() const {
    std::string text = host.description() + ":" + std::to_string(port);
    if (https) text += "/tls";
    return text;
}

std::string LANTarget::urlText() const {
    if (isProbe.value_or(false)) return "Kestrava Probe em " + host.description();
    return std::string(https ? "https" : "http") + "://" + host.description() + ":" + std::to_string(port);
}

void to_json(nlohmann::json& j, const LANTarget& target) {
    j = nlohmann::json::object();
    j["host"] = target.host.description();
    j["port"] = target.port;
    j["https"] = target.https;
    if (target.name) j["name"] = *target.name;
    if (target.isProbe) j["isProbe"] = *target.isProbe;
}

void from_json(const nlohmann::json& j, LANTarget& target) {
    if (!j.is_object()) throw DecodingError("Alvo de teste inválido: não é um objeto.");
    auto required = [&](const char* key) -> const nlohmann::json& {
        auto it = j.find(key);
        if (it == j.end()) throw DecodingError(std::string("Alvo de teste sem \"") + key + "\".");
        return *it;
    };
    const auto& host = required("host");
    const auto& port = required("port");
    const auto& https = required("https");
    if (!host.is_string()) throw DecodingError("Alvo de teste com \"host\" inválido.");
    auto address = IPv4Address::parse(host.get<std::string>());
    if (!address) throw DecodingError("IPv4 inválido: " + host.get<std::string>());
    // Whole non-negative numbers only (JSON reads those as unsigned).
    if (!port.is_number_unsigned() || port.get<std::uint64_t>() > 65535)
        throw DecodingError("Alvo de teste com \"port\" inválida.");
    const auto number = port.get<std::uint64_t>();
    if (!https.is_boolean()) throw DecodingError("Alvo de teste com \"https\" inválido.");

    LANTarget read;
    read.host = *address;
    read.port = static_cast<std::uint16_t>(number);
    read.https = https.get<bool>();
    if (auto it = j.find("name"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) throw DecodingError("Alvo de teste com \"name\" inválido.");
        read.name = it->get<std::string>();
    }
    if (auto it = j.find("isProbe"); it != j.end() && !it->is_null()) {
        if (!it->is_boolean()) throw DecodingError("Alvo de teste com \"isProbe\" inválido.");
        // Kept as read, so that a stored false survives a round trip.
        read.isProbe = it->get<bool>();
    }
    target = std::move(read);
}

}  // namespace kestrava

std::size_t std::hash<kestrava::LANTarget>::operator()(const kestrava::LANTarget& t) const noexcept {
    std::size_t seed = 0;
    kestrava::hashCombine(seed, t.host.raw);
    kestrava::hashCombine(seed, t.port);
    kestrava::hashCombine(seed, t.https);
    kestrava::hashCombine(seed, t.name.value_or(""));
    kestrava::hashCombine(seed, t.name.has_value());
    kestrava::hashCombine(seed, t.isProbe.has_value() ? (*t.isProbe ? 2 : 1) : 0);
    return seed;
}
