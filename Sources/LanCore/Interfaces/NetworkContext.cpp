#include "LanCore/Interfaces/NetworkContext.hpp"

#include "Base/DecodingError.hpp"
#include "Base/HashCombine.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace kestrava {

std::string NetworkContext::label(const std::string& displayName, const std::string& systemName) {
    if (systemName.empty() || displayName == systemName) return displayName.empty() ? systemName : displayName;
    if (displayName.empty()) return systemName;
    if (displayName.find("(" + systemName + ")") != std::string::npos) return displayName;
    return displayName + " (" + systemName + ")";
}

namespace {
const nlohmann::json& required(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) throw DecodingError(std::string("Chave ausente no contexto de rede: ") + key);
    return *it;
}

const nlohmann::json* optionalKey(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string text(const nlohmann::json& value, const char* key) {
    if (!value.is_string()) throw DecodingError(std::string("Valor inválido no contexto de rede: ") + key);
    return value.get<std::string>();
}

std::uint64_t unsignedNumber(const nlohmann::json& value, const char* key, std::uint64_t max) {
    // A whole number that is not negative, whichever way the JSON holds it.
    const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (!whole || value.get<std::uint64_t>() > max)
        throw DecodingError(std::string("Valor inválido no contexto de rede: ") + key);
    return value.get<std::uint64_t>();
}
}  // namespace

namespace {
// One writer for both JSON kinds: keys in the order of the fields, which an
// ordered_json keeps and a plain json sorts.
template <typename Json>
void write(Json& j, const NetworkContext& c) {
    j = Json::object();
    j["interfaceName"] = c.interfaceName;
    j["interfaceIndex"] = c.interfaceIndex;
    j["displayName"] = c.displayName;
    j["kind"] = std::string(InterfaceKinds::rawValue(c.kind));
    if (c.subnet) {
        Json subnet = Json::object();
        subnet["address"] = c.subnet->address.description();
        subnet["netmask"] = c.subnet->netmask.description();
        j["subnet"] = std::move(subnet);
    }
    if (c.gateway) j["gateway"] = c.gateway->description();
    Json servers = Json::array();
    for (const auto& server : c.dnsServers) servers.push_back(server.description());
    j["dnsServers"] = std::move(servers);
    if (c.macAddress) j["macAddress"] = c.macAddress->description();
    if (c.linkSpeedBitsPerSecond) j["linkSpeedBitsPerSecond"] = *c.linkSpeedBitsPerSecond;
}
}  // namespace

void to_json(nlohmann::json& j, const NetworkContext& c) { write(j, c); }
void to_json(nlohmann::ordered_json& j, const NetworkContext& c) { write(j, c); }

void from_json(const nlohmann::json& j, NetworkContext& c) {
    if (!j.is_object()) throw DecodingError("Contexto de rede inválido");
    NetworkContext out;
    out.interfaceName = text(required(j, "interfaceName"), "interfaceName");
    out.interfaceIndex = static_cast<std::uint32_t>(
        unsignedNumber(required(j, "interfaceIndex"), "interfaceIndex", std::numeric_limits<std::uint32_t>::max()));
    out.displayName = text(required(j, "displayName"), "displayName");
    out.kind = required(j, "kind").get<InterfaceKind>();
    const auto& servers = required(j, "dnsServers");
    if (!servers.is_array()) throw DecodingError("Valor inválido no contexto de rede: dnsServers");
    for (const auto& server : servers) out.dnsServers.push_back(server.get<IPv4Address>());
    if (auto* v = optionalKey(j, "subnet")) out.subnet = v->get<IPv4Subnet>();
    if (auto* v = optionalKey(j, "gateway")) out.gateway = v->get<IPv4Address>();
    if (auto* v = optionalKey(j, "macAddress")) out.macAddress = v->get<MACAddress>();
    if (auto* v = optionalKey(j, "linkSpeedBitsPerSecond"))
        out.linkSpeedBitsPerSecond =
            unsignedNumber(*v, "linkSpeedBitsPerSecond", std::numeric_limits<std::uint64_t>::max());
    c = std::move(out);
}

}  // namespace kestrava

std::size_t std::hash<kestrava::NetworkContext>::operator()(const kestrava::NetworkContext& c) const noexcept {
    std::size_t seed = 0;
    kestrava::hashCombine(seed, c.interfaceName);
    kestrava::hashCombine(seed, c.interfaceIndex);
    kestrava::hashCombine(seed, c.displayName);
    kestrava::hashCombine(seed, static_cast<int>(c.kind));
    if (c.subnet) kestrava::hashCombine(seed, *c.subnet);
    if (c.gateway) kestrava::hashCombine(seed, *c.gateway);
    for (const auto& s : c.dnsServers) kestrava::hashCombine(seed, s);
    if (c.macAddress) kestrava::hashCombine(seed, *c.macAddress);
    if (c.linkSpeedBitsPerSecond) kestrava::hashCombine(seed, *c.linkSpeedBitsPerSecond);
    return seed;
}
