#include <gtest/gtest.h>

#include <limits>

#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"

namespace kestrava {
namespace {

using Pair = std::pair<LoadFailureKind, std::uint64_t>;

TEST(LoadFailureKind, ReadsTheCounterItNames) {
    load::LoadFailureCounts c;
    c.acceptTimeout = 6;
    c.probeLimit = 4;
    c.probeRefused = 5;
    c.connectTimeout = 2;
    c.refused = 1;
    EXPECT_EQ(count(c, LoadFailureKind::acceptTimeout), 6u);
    EXPECT_EQ(count(c, LoadFailureKind::probeLimit), 4u);
    EXPECT_EQ(count(c, LoadFailureKind::probeRefused), 5u);
    EXPECT_EQ(count(c, LoadFailureKind::connectTimeout), 2u);
    EXPECT_EQ(count(c, LoadFailureKind::refused), 1u);
    // Every kind reads the engine counter of the same name.
    for (auto kind : allLoadFailureKinds) {
        load::LoadFailureCounts one;
        one[engineKind(kind)] = 7;
        EXPECT_EQ(count(one, kind), 7u) << rawValue(kind);
        EXPECT_EQ(loadFailureKind(rawValue(kind)), kind);
    }
}

TEST(LoadFailureKind, Breakdown) {
    EXPECT_TRUE(breakdown({}).empty());
    load::LoadFailureCounts c;
    c.refused = 5;
    c.connectTimeout = 5;
    c.stalled = 9;
    EXPECT_EQ(breakdown(c),
              (std::vector<Pair>{
                  {LoadFailureKind::stalled, 9}, {LoadFailureKind::connectTimeout, 5}, {LoadFailureKind::refused, 5}}));
}

TEST(LoadFailureKind, DeltaIncludingAReset) {
    load::LoadFailureCounts now, earlier;
    EXPECT_EQ(delta(now, now), load::LoadFailureCounts{});
    now.refused = 10;
    now.reset = 4;
    now.other = std::numeric_limits<std::uint64_t>::max();
    earlier.refused = 7;
    earlier.reset = 9;  // the engine started again
    earlier.other = 1;
    const auto d = delta(now, earlier);
    EXPECT_EQ(d.refused, 3u);
    EXPECT_EQ(d.reset, 0u);
    EXPECT_EQ(d.other, std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(d.stalled, 0u);
}

TEST(LoadFailureKind, Texts) {
    EXPECT_EQ(loadFailureKind("localDescriptors"), LoadFailureKind::localDescriptors);
    EXPECT_TRUE(isLocal(LoadFailureKind::localDescriptors));
    EXPECT_TRUE(isLocal(LoadFailureKind::localPorts));
    EXPECT_FALSE(isLocal(LoadFailureKind::other));
    EXPECT_FALSE(loadFailureKind("Refused"));
    EXPECT_EQ(title(LoadFailureKind::localPorts), "Portas deste computador esgotadas");
    EXPECT_EQ(meaning(LoadFailureKind::localDescriptors), "O sistema não deixou abrir mais conexões neste app.");
    EXPECT_EQ(title(LoadFailureKind::acceptTimeout), "Probe não confirmou a tempo");
    // A firewall that resets the opening counts as a refusal: the text names both.
    EXPECT_EQ(meaning(LoadFailureKind::refused),
              "O sistema do Probe ou um firewall no caminho respondeu com recusa: fila de conexões pendentes cheia, "
              "porta fechada ou uma regra que rejeita a conexão.");
}

}  // namespace
}  // namespace kestrava
