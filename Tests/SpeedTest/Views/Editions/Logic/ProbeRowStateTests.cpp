#include <gtest/gtest.h>

#include "SpeedTest/Views/Editions/Logic/ProbeRowState.hpp"

namespace kestrava {
namespace {

DiscoveredProbe probe(std::optional<std::string> version, bool update) {
    DiscoveredProbe p;
    p.address = IPv4Address(192, 168, 0, 20);
    p.version = std::move(version);
    p.os = "Windows 11";
    if (update) p.features = std::vector<std::string>{"load", "update"};
    return p;
}

TEST(ProbeRowState, VersionChipAndButtonByCase) {
    using S = ProbeUpdateStatus;
    struct Case {
        const char* name;
        DiscoveredProbe probe;
        std::optional<std::string> latest;
        std::optional<S> status;
        std::string text;
        bool upToDate;
        bool button;
    };
    const Case cases[] = {
        {"behind, can take it", probe("1.0.0", true), "1.4.0", std::nullopt, "versão 1.0.0", false, true},
        {"behind, no update feature", probe("1.0.0", false), "1.4.0", std::nullopt, "versão 1.0.0", false, false},
        {"current", probe("1.4.0", true), "1.4.0", std::nullopt, "versão 1.4.0", true, false},
        {"newer than the app", probe("1.5.0", true), "1.4.0", std::nullopt, "versão 1.5.0", true, false},
        {"no catalogue", probe("1.0.0", true), std::nullopt, std::nullopt, "versão 1.0.0", true, false},
        {"unparsable version", probe("beta", true), "1.4.0", std::nullopt, "versão beta", true, false},
        {"announced no version", probe(std::nullopt, true), "1.4.0", std::nullopt, "versão antiga", false, false},
        {"being pushed", probe("1.0.0", true), "1.4.0", S{S::Updating{"1.4.0", 0.5}}, "versão 1.0.0", false, false},
        {"restarting", probe("1.0.0", true), "1.4.0", S{S::Restarting{"1.4.0"}}, "versão 1.0.0", false, false},
        {"waiting", probe("1.0.0", true), "1.4.0", S{S::Waiting{"1.4.0"}}, "versão 1.0.0", false, true},
    };
    for (const auto& c : cases) {
        const auto row = ProbeRowState::of(c.probe, c.latest, c.status);
        EXPECT_EQ(row.versionText, c.text) << c.name;
        EXPECT_EQ(row.showsUpToDate, c.upToDate) << c.name;
        EXPECT_EQ(row.canUpdateNow, c.button) << c.name;
    }
}

TEST(ProbeRowState, DetailLineAndNote) {
    auto p = probe("1.0.0", true);
    EXPECT_EQ(ProbeRowState::detailLine(p), "Windows 11 · 192.168.0.20");
    p.os.reset();
    EXPECT_EQ(ProbeRowState::detailLine(p), "192.168.0.20");
    EXPECT_EQ(ProbeRowState::note(std::nullopt).rfind("Versão deste app: —. A partir da 1.2.0", 0), 0u);
    EXPECT_EQ(ProbeRowState::note("1.4.0").rfind("Versão deste app: 1.4.0.", 0), 0u);
}

}  // namespace
}  // namespace kestrava
