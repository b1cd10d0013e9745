#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadTips.hpp"

namespace kestrava {
namespace {

using T = LoadTipTrigger;

std::vector<std::string> ids(const std::vector<LoadTip>& tips) {
    std::vector<std::string> out;
    for (const auto& t : tips) out.push_back(t.id);
    return out;
}

TEST(LoadTipsTest, CatalogueInvariants) {
    const auto& c = LoadTips::catalog();
    ASSERT_EQ(c.size(), 43u);
    const std::map<T, std::size_t> perTrigger{
        {T::wifiShared, 4},     {T::wifiTest, 3},        {T::bufferbloat, 4},     {T::packetLoss, 3},
        {T::throughputDrop, 4}, {T::connectTimeouts, 3}, {T::connectionDrops, 3}, {T::stalledConnections, 3},
        {T::slowResponses, 3},  {T::probeCPU, 3},        {T::macCPU, 3},          {T::localPorts, 3},
        {T::allGood, 4}};
    const std::vector<std::size_t> sources{3, 6, 3, 3, 3, 3, 5, 5, 3, 4, 2, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2,
                                           1, 2, 2, 1, 2, 4, 2, 3, 2, 1, 1, 3, 1, 1, 3, 2, 2, 3, 4, 2, 5};
    std::map<T, std::size_t> counted;
    std::set<std::string> seen;
    std::size_t links = 0;
    const std::regex idForm("[a-z0-9]+(-[a-z0-9]+)+");
    for (std::size_t i = 0; i < c.size(); ++i) {
        const auto& t = c[i];
        SCOPED_TRACE(t.id);
        EXPECT_TRUE(std::regex_match(t.id, idForm));
        EXPECT_TRUE(seen.insert(t.id).second) << "ids are unique";
        if (i > 0) EXPECT_LE(static_cast<int>(c[i - 1].trigger), static_cast<int>(t.trigger)) << "grouped in order";
        ++counted[t.trigger];
        EXPECT_FALSE(t.title.empty());
        EXPECT_GT(t.advice.size(), 60u);
        EXPECT_GT(t.technical.size(), 60u);
        EXPECT_EQ(t.sources.size(), sources[i]);
        std::set<std::string> distinct(t.sources.begin(), t.sources.end());
        EXPECT_EQ(distinct.size(), t.sources.size());
        for (const auto& s : t.sources) EXPECT_EQ(s.rfind("https://", 0), 0u) << s;
        links += t.sources.size();
        for (const auto* text : {&t.title, &t.advice, &t.technical}) {
            EXPECT_EQ(text->find("Mac"), std::string::npos) << *text;
            EXPECT_EQ(text->find("macOS"), std::string::npos) << *text;
        }
    }
    EXPECT_EQ(counted, perTrigger);
    EXPECT_EQ(links, 114u);
    EXPECT_EQ(c[4].title, "Repita o teste com o computador no cabo");
    EXPECT_EQ(c[37].title, "Espere um minuto entre um teste e outro");
    EXPECT_NE(c[36].technical.find("32768 a 60999"), std::string::npos);
    EXPECT_NE(c[37].technical.find("60 s"), std::string::npos);
}

// The cable tip keeps the figures of its note; only the computer's name changes.
TEST(LoadTipsTest, CableTipKeepsItsFigures) {
    const auto tips = LoadTips::tips({T::wifiTest});
    ASSERT_FALSE(tips.empty());
    const auto& t = tips.front();
    EXPECT_EQ(t.id, "wifi-teste-cabo");
    for (const char* figure : {"50% ou menos da taxa anunciada (Meraki)", "50 a 60% abaixo da taxa PHY (Ubiquiti",
                               "150 a 600 Mbps no Wi-Fi para um plano de 1 Gbps", "RFC 9411 (seção 5)"})
        EXPECT_NE(t.technical.find(figure), std::string::npos) << figure;
    EXPECT_EQ(t.technical.find("Mac"), std::string::npos);
}

TEST(LoadTipsTest, TipsOfATriggerKeepCatalogueOrder) {
    EXPECT_EQ(
        ids(LoadTips::tips({T::wifiShared})),
        (std::vector<std::string>{"wifi-cabo-fixos", "wifi-5ghz-largura", "wifi-trafego-inutil", "wifi-evitar-mesh"}));
    EXPECT_TRUE(LoadTips::tips({}).empty());
}

TEST(LoadTipsTest, PrioritizedSelection) {
    struct Case {
        std::set<T> triggers;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{T::allGood}, {"manutencao-repetir-teste"}},
        {{T::wifiTest, T::allGood}, {"wifi-teste-cabo", "manutencao-repetir-teste"}},
        {{T::bufferbloat, T::throughputDrop},
         {"banda-recursos-pesados", "banda-velocidade-porta", "fila-aqm", "fila-limite-abaixo"}},
        // The sixth trigger in priority order contributes nothing.
        {{T::slowResponses, T::packetLoss, T::connectTimeouts, T::bufferbloat, T::stalledConnections,
          T::connectionDrops},
         {"fila-aqm", "fila-limite-abaixo", "perda-cabos-portas", "perda-wifi-sinal", "queda-regra-reset",
          "queda-pc-probe", "parada-tempo-limite", "parada-rota-assimetrica", "conexao-protecao-ataque",
          "conexao-tabela-cheia"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(LoadAnalysis::prioritizedTips(c.triggers, 2, 10)), c.expected);
    EXPECT_EQ(LoadAnalysis::prioritizedTips({T::bufferbloat}, 9, 10).size(), 4u);
    EXPECT_EQ(LoadAnalysis::prioritizedTips({T::bufferbloat, T::packetLoss}, 3, 4).size(), 4u);
    EXPECT_EQ(LoadAnalysis::tipPriority().size(), 13u);
}

}  // namespace
}  // namespace kestrava
