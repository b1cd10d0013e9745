#include "DesignSystem/Logic/Feature.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kestrava;

TEST(Feature, RawValuesAreExactCaseNames) {
    EXPECT_EQ(FeatureCatalog::fromRawValue("pathMap"), Feature::pathMap);
    for (auto text : {"PathMap", "", "pathmap", " pathMap", "unknown"})
        EXPECT_EQ(FeatureCatalog::fromRawValue(text), std::nullopt) << text;
    for (auto f : FeatureCatalog::allCases) EXPECT_EQ(FeatureCatalog::fromRawValue(FeatureCatalog::rawValue(f)), f);
}

TEST(Feature, CatalogueOrderAndJson) {
    EXPECT_EQ(FeatureCatalog::allCases.front(), Feature::dashboard);
    EXPECT_EQ(FeatureCatalog::allCases.back(), Feature::probeDownloads);
    EXPECT_EQ(nlohmann::json(Feature::probeDownloads).dump(), "\"probeDownloads\"");
    EXPECT_EQ(nlohmann::json::parse("\"load\"").get<Feature>(), Feature::load);
    for (auto bad : {"\"PathMap\"", "\"\"", "3", "null", "{}"})
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<Feature>(), nlohmann::json::exception) << bad;
}

TEST(Feature, Table) {
    struct Row {
        Feature feature;
        const char* title;
        const char* symbol;
        RgbColor tint;
    };
    const Row rows[] = {
        {Feature::dashboard, "Painel", "gauge.with.dots.needle.67percent", {0.20, 0.48, 0.98}},
        {Feature::devices, "Dispositivos", "network", {0.36, 0.40, 0.95}},
        {Feature::wifi, "Wi-Fi", "wifi", {0.58, 0.36, 0.95}},
        {Feature::internet, "Internet", "globe.americas.fill", {0.02, 0.62, 0.86}},
        {Feature::lan, "Rede local", "arrow.left.arrow.right", {0.12, 0.55, 0.95}},
        {Feature::fiber, "Fibra óptica", "light.beacon.max", {0.12, 0.66, 0.38}},
        {Feature::tools, "Ferramentas", "wrench.and.screwdriver", {0.95, 0.55, 0.10}},
        {Feature::history, "Histórico", "clock.arrow.circlepath", {0.45, 0.50, 0.58}},
        {Feature::load, "Bombardeio", "burst.fill", {0.93, 0.32, 0.22}},
        {Feature::pathMap, "Mapa da rede", "point.3.connected.trianglepath.dotted", {0.10, 0.62, 0.66}},
        {Feature::probeDownloads, "Download Probe", "arrow.down.circle", {0.20, 0.45, 0.85}},
    };
    ASSERT_EQ(std::size(rows), FeatureCatalog::allCases.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(FeatureCatalog::allCases[i], r.feature);
        EXPECT_EQ(FeatureCatalog::title(r.feature), r.title);
        EXPECT_EQ(FeatureCatalog::systemImage(r.feature), r.symbol);
        EXPECT_EQ(FeatureCatalog::tint(r.feature), r.tint);
        EXPECT_EQ(FeatureCatalog::tint(r.feature).opacity, 1);
        EXPECT_FALSE(FeatureCatalog::subtitle(r.feature).empty());
    }
    EXPECT_EQ(FeatureCatalog::subtitle(Feature::internet).rfind("Velocidade pelos servidores do", 0), 0u);
    EXPECT_EQ(FeatureCatalog::subtitle(Feature::history), "Todos os testes salvos, com exportação");
}
