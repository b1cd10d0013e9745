#include "ProbeMenuBar/Model/ProbeTexts.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

ProbeLiveTest live(ProbeTestKind kind, ProbeLiveTest::Stage stage, double rx, double tx) {
    ProbeLiveTest t;
    t.kind = kind;
    t.peer = IPv4Address(192, 168, 1, 20);
    t.stage = stage;
    t.rxMbps = rx;
    t.txMbps = tx;
    return t;
}

ProbeLiveLoad load(ProbeLiveLoad::Stage stage, std::int64_t active) {
    ProbeLiveLoad l;
    l.peer = IPv4Address(10, 0, 0, 7);
    l.stage = stage;
    l.active = active;
    return l;
}

TEST(ProbeTexts, StatusSymbolFirstMatchingRow) {
    const auto failed = ProbeAppServerState::failed("t", "m");
    const auto listening = ProbeAppServerState::listening(47474);
    const auto starting = ProbeAppServerState::starting();
    const auto t = live(ProbeTestKind::tcpDownload, ProbeLiveTest::Stage::running, 0, 0);
    const auto l = load(ProbeLiveLoad::Stage::running, 3);
    EXPECT_EQ(ProbeTexts::statusSymbol(failed, t, false, l), "exclamationmark.triangle");
    EXPECT_EQ(ProbeTexts::statusSymbol(listening, t, true, l), "bolt.horizontal.circle.fill");
    EXPECT_EQ(ProbeTexts::statusSymbol(starting, t, true, std::nullopt), "arrow.up.arrow.down.circle.fill");
    EXPECT_EQ(ProbeTexts::statusSymbol(listening, std::nullopt, true, std::nullopt), "exclamationmark.triangle");
    EXPECT_EQ(ProbeTexts::statusSymbol(listening, std::nullopt, false, std::nullopt), "dot.radiowaves.left.and.right");
    EXPECT_EQ(ProbeTexts::statusSymbol(starting, std::nullopt, false, std::nullopt), "dot.radiowaves.left.and.right");
}

TEST(ProbeTexts, LiveLines) {
    using S = ProbeLiveTest::Stage;
    using K = ProbeTestKind;
    struct Case {
        ProbeLiveTest test;
        const char* line;
    };
    const Case cases[] = {
        {live(K::tcpBidir, S::preparing, 1, 2), "Preparando download e upload com 192.168.1.20…"},
        {live(K::tcpDownload, S::running, 5, 94.3), "Testando com 192.168.1.20 — download 94,3\u00A0Mbps"},
        {live(K::tcpUpload, S::finishing, 94.3, 5), "Testando com 192.168.1.20 — upload 94,3\u00A0Mbps"},
        {live(K::tcpBidir, S::running, 12.5, 940),
         "Testando com 192.168.1.20 — ↓\u00A0940\u00A0Mbps · ↑\u00A012,5\u00A0Mbps"},
        {live(K::udpUpload, S::running, 50, 1), "Testando com 192.168.1.20 — UDP upload 50,0\u00A0Mbps"},
        {live(K::udpDownload, S::running, 1, 0.5), "Testando com 192.168.1.20 — UDP download 500\u00A0Kbps"},
        {live(K::load, S::running, 600, 500), "Testando com 192.168.1.20 — Bombardeio 1,10\u00A0Gbps"},
        {live(K::peer, S::running, 300, 300), "Testando com 192.168.1.20 — entre Probes 0\u00A0Mbps"},
        {live(K::peer, S::preparing, 0, 0), "Preparando entre Probes com 192.168.1.20…"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProbeTexts::liveLine(c.test), c.line);
}

TEST(ProbeTexts, LoadLines) {
    EXPECT_EQ(ProbeTexts::loadLine(load(ProbeLiveLoad::Stage::running, 1)), "Bombardeio de 10.0.0.7 — 1 conexão");
    EXPECT_EQ(ProbeTexts::loadLine(load(ProbeLiveLoad::Stage::running, 1234)),
              "Bombardeio de 10.0.0.7 — 1.234 conexões");
    EXPECT_EQ(ProbeTexts::loadLine(load(ProbeLiveLoad::Stage::running, 0)), "Bombardeio de 10.0.0.7 — 0 conexões");
    EXPECT_EQ(ProbeTexts::loadLine(load(ProbeLiveLoad::Stage::finishing, 9)), "Encerrando o Bombardeio de 10.0.0.7…");
}

}  // namespace
}  // namespace kestrava
