#include "DesignSystem/Logic/Feature.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace kestrava {
namespace {

struct Entry {
    Feature feature;
    std::string_view raw;
    std::string_view title;
    std::string_view subtitle;
    std::string_view systemImage;
    RgbColor tint;
};

constexpr std::array<Entry, 11> entries{{
    {Feature::dashboard,
     "dashboard",
     "Painel",
     "Estado da conexão, qualidade em tempo real e atalhos",
     "gauge.with.dots.needle.67percent",
     {0.20, 0.48, 0.98}},
    {Feature::devices,
     "devices",
     "Dispositivos",
     "Quem está na rede: IP, MAC, nome, fabricante e serviços",
     "network",
     {0.36, 0.40, 0.95}},
    {Feature::wifi, "wifi", "Wi-Fi", "Sinal, canais, redes vizinhas e mapa de medições", "wifi", {0.58, 0.36, 0.95}},
    // The internet engine measures against Fast.com, which Netflix runs.
    {Feature::internet,
     "internet",
     "Internet",
     "Velocidade pelos servidores do Fast.com (Netflix)",
     "globe.americas.fill",
     {0.02, 0.62, 0.86}},
    {Feature::lan,
     "lan",
     "Rede local",
     "Velocidade e qualidade entre este computador e um Kestrava Probe (ou OpenSpeedTest)",
     "arrow.left.arrow.right",
     {0.12, 0.55, 0.95}},
    {Feature::fiber,
     "fiber",
     "Fibra óptica",
     "Montagem de conector, potência, perdas e laudos",
     "light.beacon.max",
     {0.12, 0.66, 0.38}},
    {Feature::tools,
     "tools",
     "Ferramentas",
     "Ping, traceroute, DNS, portas, Wake-on-LAN e cálculos",
     "wrench.and.screwdriver",
     {0.95, 0.55, 0.10}},
    {Feature::history,
     "history",
     "Histórico",
     "Todos os testes salvos, com exportação",
     "clock.arrow.circlepath",
     {0.45, 0.50, 0.58}},
    {Feature::load,
     "load",
     "Bombardeio",
     "Carga e estabilidade: milhares de conexões contra um Kestrava Probe, só na rede local",
     "burst.fill",
     {0.93, 0.32, 0.22}},
    {Feature::pathMap,
     "pathMap",
     "Mapa da rede",
     "O caminho do computador até um Kestrava Probe: aparelhos, trechos e o que foi medido em cada um",
     "point.3.connected.trianglepath.dotted",
     {0.10, 0.62, 0.66}},
    {Feature::probeDownloads,
     "probeDownloads",
     "Download Probe",
     "Kestrava Probe para Windows, Linux, Mac e Android, e a versão de cada Probe da rede",
     "arrow.down.circle",
     {0.20, 0.45, 0.85}},
}};

const Entry& entry(Feature feature) noexcept {
    auto index = static_cast<std::size_t>(feature);
    return entries[index < entries.size() ? index : 0];
}

}  // namespace

namespace FeatureCatalog {

std::string_view rawValue(Feature feature) noexcept { return entry(feature).raw; }

std::optional<Feature> fromRawValue(std::string_view text) noexcept {
    for (const auto& e : entries)
        if (e.raw == text) return e.feature;
    return std::nullopt;
}

std::string_view title(Feature feature) noexcept { return entry(feature).title; }
std::string_view subtitle(Feature feature) noexcept { return entry(feature).subtitle; }
std::string_view systemImage(Feature feature) noexcept { return entry(feature).systemImage; }
RgbColor tint(Feature feature) noexcept { return entry(feature).tint; }

}  // namespace FeatureCatalog

void to_json(nlohmann::json& j, const Feature& feature) { j = std::string(FeatureCatalog::rawValue(feature)); }

void from_json(const nlohmann::json& j, Feature& feature) {
    const auto& text = j.get_ref<const std::string&>();
    auto parsed = FeatureCatalog::fromRawValue(text);
    if (!parsed) throw nlohmann::json::out_of_range::create(401, "seção desconhecida: " + text, &j);
    feature = *parsed;
}

}  // namespace kestrava
