// The update badges beside a probe's tag, following a real update centre that
// pushes to in-test probe editions on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QVBoxLayout>

#include "Base/SHA256.hpp"
#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/Theme.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"
#include "SpeedTest/Probe/Updates/FakeEdition.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"
#include "SpeedTest/Views/Probe/ProbeUpdateBadge.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
using testing::FakeEdition;
using Status = ProbeUpdateCenter::Status;
using Placement = ProbeUpdateBadgeContent::Placement;
const QString shots = QStringLiteral("SpeedTest/Probe");

DiscoveredProbe probeAt(IPv4Address address, std::uint16_t port, std::optional<std::string> version, bool update) {
    DiscoveredProbe p;
    p.address = address;
    p.name = "Edição";
    p.version = std::move(version);
    p.os = "Ubuntu 24.04";
    p.tcpPort = port;
    if (update) p.features = std::vector<std::string>{"load", "update"};
    return p;
}

QWidget* versionTag(QWidget* parent) { return new QualityBadge(Quality::good, QStringLiteral("v1.0.0"), parent); }

TEST(ProbeTagWithUpdate, FollowsARealCentreThroughEveryStatus) {
    testing::TempFolder folder;
    UserDefaults defaults{folder / "defaults.json"};
    QueueExecutor executor;
    std::vector<std::uint8_t> build(3'000);
    for (std::size_t i = 0; i < build.size(); ++i) build[i] = static_cast<std::uint8_t>(i * 7);
    std::ofstream(folder / "probe-linux.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(build.data()), static_cast<std::streamsize>(build.size()));
    ProbeUpdateCatalog catalog;
    catalog.version = "1.4.0";
    catalog.packages.push_back({"linux-x64", "probe-linux.bin", static_cast<std::int64_t>(build.size()),
                                SHA256::hex(SHA256::of(build)), "assinatura"});
    ProbeUpdateCenter::Environment env;
    env.executor = &executor;
    env.resources = folder.path();
    env.pacing = {0.1s, 1.0, 0.1s};
    ProbeUpdateCenter center(catalog, defaults, env);

    FakeEdition edition({});
    std::uint16_t closedPort = 0;
    {
        FakeEdition gone({});
        closedPort = gone.port();
    }
    const auto updating = probeAt(IPv4Address(127, 0, 0, 1), edition.port(), "1.0.0", true);
    const auto unreachable = probeAt(IPv4Address(127, 0, 0, 2), closedPort, "1.0.0", true);
    const auto manual = probeAt(IPv4Address(10, 0, 0, 3), 1, "1.0.0", false);
    auto busy = probeAt(IPv4Address(10, 0, 0, 6), 1, "1.0.0", true);
    busy.busy = true;
    const auto current = probeAt(IPv4Address(10, 0, 0, 7), 1, "1.4.0", true);

    std::map<IPv4Address, ProbeTagWithUpdate*> tags;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    ViewHost all(column, 360);  // owns the tags; gone before the centre
    for (const auto& p : {updating, unreachable, manual, busy, current}) {
        tags[p.address] = new ProbeTagWithUpdate(p, versionTag, &center);
        layout->addWidget(tags[p.address]);
    }
    ProbeTagWithUpdate withoutCentre(updating, versionTag, nullptr);

    // Every text and placement a tag went through, recorded after the tags redrew.
    std::map<IPv4Address, std::vector<std::string>> seen;
    auto record = [&] {
        for (auto& [address, tag] : tags) {
            std::string now = tag->tag() ? "tag" : "";
            if (tag->badge()) now += (now.empty() ? "" : "+") + tag->badge()->content().text;
            auto& list = seen[address];
            if (list.empty() || list.back() != now) list.push_back(now);
        }
    };
    const auto token = center.observe(record);
    record();

    center.consider({updating, unreachable, manual, busy, current}, std::nullopt, false);
    std::set<std::string> shot;
    auto shootNow = [&](IPv4Address address, const std::string& name) {
        if (shot.count(name)) return;
        shot.insert(name);
        ViewHost host(new ProbeUpdateBadge(center.statuses().at(address)), 280);
        host.shootBoth(shots, QString::fromStdString("update-" + name));
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        executor.drain();
        const auto& s = center.statuses();
        if (s.count(updating.address)) {
            const auto& st = s.at(updating.address);
            if (st.is<Status::Updating>()) shootNow(updating.address, "updating");
            if (st.is<Status::Restarting>()) shootNow(updating.address, "restarting");
        }
        if (s.count(updating.address) && s.at(updating.address).is<Status::Updated>() && s.count(unreachable.address) &&
            s.at(unreachable.address).is<Status::Failed>())
            break;
        std::this_thread::sleep_for(10ms);
    }
    center.removeObserver(token);
    const auto& s = center.statuses();
    ASSERT_TRUE(s.at(updating.address).is<Status::Updated>());
    ASSERT_TRUE(s.at(unreachable.address).is<Status::Failed>());

    // Updating, restarting and updated replace the tag; failed too.
    const auto& path = seen[updating.address];
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path.front(), "tag");
    EXPECT_EQ(path[1].rfind("atualizando para 1.4.0 · ", 0), 0u) << path[1];
    EXPECT_EQ(path.back(), "atualizado · 1.4.0");
    EXPECT_NE(std::find(path.begin(), path.end(), "reiniciando na 1.4.0…"), path.end());
    EXPECT_NE(std::find(path.begin(), path.end(), "atualizando para 1.4.0 · 100%"), path.end());
    EXPECT_EQ(seen[unreachable.address].back(), "atualização falhou");
    EXPECT_FALSE(tags[unreachable.address]->tag());
    EXPECT_EQ(tags[unreachable.address]->badge()->toolTip().toStdString(),
              s.at(unreachable.address).get<Status::Failed>()->message);
    // Manual and waiting stand beside the tag.
    EXPECT_EQ(seen[manual.address].back(), "tag+1.0.0 · atualize");
    EXPECT_EQ(tags[manual.address]->badge()->toolTip().toStdString(),
              s.at(manual.address).get<Status::Manual>()->reason);
    EXPECT_EQ(seen[busy.address].back(), "tag+1.4.0 disponível");
    // No status, or no centre: the tag alone.
    EXPECT_EQ(seen[current.address], std::vector<std::string>{"tag"});
    EXPECT_TRUE(withoutCentre.tag());
    EXPECT_FALSE(withoutCentre.badge());

    for (const auto& [name, address] :
         {std::pair{"updated", updating.address}, std::pair{"failed", unreachable.address},
          std::pair{"manual", manual.address}, std::pair{"waiting", busy.address}})
        shootNow(address, name);
    EXPECT_EQ(shot.size(), 6u) << "every status pictured";
    all.shootBoth(shots, "update-tags");
}

TEST(ProbeUpdateBadge, ChipParts) {
    ProbeUpdateBadge updating(Status(Status::Updating{"1.3.0", 0.125}));
    EXPECT_EQ(updating.content().text, "atualizando para 1.3.0 · 13%");
    ASSERT_TRUE(updating.leadingView());
    EXPECT_EQ(updating.leadingView()->size(), QSize(12, 12));
    ProbeUpdateBadge restarting(Status(Status::Restarting{"1.3.0"}));
    EXPECT_TRUE(dynamic_cast<ActivitySpinner*>(restarting.leadingView()));
    EXPECT_TRUE(restarting.toolTip().isEmpty());
    ProbeUpdateBadge updated(Status(Status::Updated{"1.3.0"}));
    auto* badge = updated.findChild<QualityBadge*>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->quality(), Quality::excellent);
    EXPECT_EQ(badge->text(), "atualizado · 1.3.0");
}

// The chips beside a probe's tag read on their own wash in both appearances:
// "disponível" (2.5:1 before), the badges of every state and the version tags.
TEST(ProbeUpdateBadge, TextsReadOnTheirChipsInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        std::vector<QWidget*> chips{new ProbeUpdateBadge(Status(Status::Waiting{"1.4.0"})),
                                    new ProbeUpdateBadge(Status(Status::Updating{"1.4.0", 0.5})),
                                    new ProbeUpdateBadge(Status(Status::Updated{"1.4.0"})),
                                    new ProbeUpdateBadge(Status(Status::Manual{"1.0.0", "Atualize à mão."})),
                                    new ProbeUpdateBadge(Status(Status::Failed{"Sem resposta."})),
                                    versionTag(nullptr),
                                    new QualityBadge(Quality::critical, QStringLiteral("incompatível")),
                                    new QualityBadge(Quality::poor, QStringLiteral("firewall"))};
        for (QWidget* chip : chips) column->addWidget(chip, 0, Qt::AlignLeft);
        window.resize(320, window.sizeHint().height());
        window.show();
        QCoreApplication::processEvents();
        const QImage image = renderSharp(window);
        for (QWidget* chip : chips) {
            // The text, past the leading symbol.
            const QRect r = sharpRect(chip, &window).adjusted(44, 4, -8, -4);
            const TextInk ink = textInk(image, r);
            EXPECT_GE(ink.contrast, 4.5) << chip->accessibleName().toStdString() << ", "
                                         << (appearance == Appearance::dark ? "dark" : "light") << ": "
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace kestrava::test
