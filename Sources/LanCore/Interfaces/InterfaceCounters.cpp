#include "LanCore/Interfaces/InterfaceCounters.hpp"

#include "Base/DecodingError.hpp"
#include "Base/HashCombine.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

namespace {
std::uint64_t counter(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    const bool whole =
        it != j.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0));
    if (!whole) throw DecodingError(std::string("Contador ausente ou inválido: ") + key);
    return it->get<std::uint64_t>();
}
}  // namespace

void to_json(nlohmann::json& j, const InterfaceCounters& c) {
    j = nlohmann::json::object();
    j["bytesIn"] = c.bytesIn;
    j["bytesOut"] = c.bytesOut;
    j["packetsIn"] = c.packetsIn;
    j["packetsOut"] = c.packetsOut;
    j["errorsIn"] = c.errorsIn;
    j["errorsOut"] = c.errorsOut;
    j["collisions"] = c.collisions;
    j["dropsIn"] = c.dropsIn;
}

void from_json(const nlohmann::json& j, InterfaceCounters& c) {
    if (!j.is_object()) throw DecodingError("Contadores inválidos");
    InterfaceCounters out;
    out.bytesIn = counter(j, "bytesIn");
    out.bytesOut = counter(j, "bytesOut");
    out.packetsIn = counter(j, "packetsIn");
    out.packetsOut = counter(j, "packetsOut");
    out.errorsIn = counter(j, "errorsIn");
    out.errorsOut = counter(j, "errorsOut");
    out.collisions = counter(j, "collisions");
    out.dropsIn = counter(j, "dropsIn");
    c = out;
}

}  // namespace kestrava

std::size_t std::hash<kestrava::InterfaceCounters>::operator()(const kestrava::InterfaceCounters& c) const noexcept {
    std::size_t seed = 0;
    for (auto v : {c.bytesIn, c.bytesOut, c.packetsIn, c.packetsOut, c.errorsIn, c.errorsOut, c.collisions, c.dropsIn})
        kestrava::hashCombine(seed, v);
    return seed;
}
