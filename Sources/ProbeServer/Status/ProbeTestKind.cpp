#include "ProbeServer/Status/ProbeTestKind.hpp"

#include "Base/DecodingError.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

namespace {

struct KindInfo {
    std::string_view raw;
    std::string_view label;
    std::string_view image;
    bool sends;
    bool receives;
};

const KindInfo& info(ProbeTestKind kind) noexcept {
    static constexpr KindInfo table[] = {
        {"tcpDownload", "download", "arrow.down.circle.fill", true, false},
        {"tcpUpload", "upload", "arrow.up.circle.fill", false, true},
        {"tcpBidir", "download e upload", "arrow.up.arrow.down.circle.fill", true, true},
        {"udpUpload", "UDP upload", "arrow.up.circle.fill", false, true},
        {"udpDownload", "UDP download", "arrow.down.circle.fill", true, false},
        {"load", "Bombardeio", "bolt.horizontal.circle.fill", false, false},
        {"peer", "entre Probes", "arrow.triangle.swap", false, false},
    };
    return table[static_cast<int>(kind)];
}

}  // namespace

std::string_view rawValue(ProbeTestKind kind) noexcept { return info(kind).raw; }

std::optional<ProbeTestKind> probeTestKind(std::string_view raw) noexcept {
    for (ProbeTestKind kind : allProbeTestKinds)
        if (info(kind).raw == raw) return kind;
    return std::nullopt;
}

std::string_view label(ProbeTestKind kind) noexcept { return info(kind).label; }

std::string inUseDescription(ProbeTestKind kind) {
    if (kind == ProbeTestKind::load) return "um Bombardeio";
    return "um teste " + std::string(label(kind));
}

std::string_view systemImage(ProbeTestKind kind) noexcept { return info(kind).image; }
bool probeSends(ProbeTestKind kind) noexcept { return info(kind).sends; }
bool probeReceives(ProbeTestKind kind) noexcept { return info(kind).receives; }
bool isUDP(ProbeTestKind kind) noexcept {
    return kind == ProbeTestKind::udpUpload || kind == ProbeTestKind::udpDownload;
}

void to_json(nlohmann::json& j, ProbeTestKind kind) { j = std::string(rawValue(kind)); }
void to_json(nlohmann::ordered_json& j, ProbeTestKind kind) { j = std::string(rawValue(kind)); }

void from_json(const nlohmann::json& j, ProbeTestKind& kind) {
    if (!j.is_string()) throw DecodingError("Tipo de teste inválido: " + j.dump());
    auto found = probeTestKind(j.get_ref<const std::string&>());
    if (!found) throw DecodingError("Tipo de teste inválido: " + j.get<std::string>());
    kind = *found;
}

}  // namespace kestrava
