// The update centre on a hand-driven main thread, against in-test probe
// editions on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Base/SHA256.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"
#include "SpeedTest/Probe/Updates/FakeEdition.hpp"
#include "Support/TempFolder.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using Status = ProbeUpdateCenter::Status;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

class UpdateCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        build = buildOf(3'000);
        std::ofstream(folder / "probe-linux.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(build.data()), static_cast<std::streamsize>(build.size()));
        catalog.version = "1.4.0";
        catalog.packages.push_back({"linux-x64", "probe-linux.bin", static_cast<std::int64_t>(build.size()),
                                    SHA256::hex(SHA256::of(build)), "assinatura"});
    }

    std::unique_ptr<ProbeUpdateCenter> makeCenter(std::optional<ProbeUpdateCatalog> c) {
        ProbeUpdateCenter::Environment env;
        env.executor = &executor;
        env.resources = folder.path();
        env.now = [this] { return wallNow; };
        env.backTimeout = backTimeout;
        env.pacing = {0.1s, 1.0, 0.1s};
        auto center = std::make_unique<ProbeUpdateCenter>(std::move(c), defaults, env);
        center->observe([this, raw = center.get()] { seen.push_back(raw->statuses()); });
        return center;
    }
    std::unique_ptr<ProbeUpdateCenter> makeCenter() { return makeCenter(catalog); }

    // Serves the main thread until the condition holds (or a generous limit).
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            executor.drain();
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }

    static DiscoveredProbe probeAt(std::uint16_t port, std::string version, bool update = true) {
        DiscoveredProbe p;
        p.address = loopback;
        p.name = "Edição";
        p.version = std::move(version);
        p.os = "Ubuntu 24.04";
        p.tcpPort = port;
        if (update) p.features = std::vector<std::string>{"load", "update"};
        return p;
    }

    // The distinct kinds the probe's status went through, in order.
    std::vector<std::string> kinds(IPv4Address a = loopback) const {
        std::vector<std::string> out;
        for (const auto& statuses : seen) {
            const auto it = statuses.find(a);
            const std::string k = it == statuses.end()                  ? "none"
                                  : it->second.is<Status::Waiting>()    ? "waiting"
                                  : it->second.is<Status::Updating>()   ? "updating"
                                  : it->second.is<Status::Restarting>() ? "restarting"
                                  : it->second.is<Status::Updated>()    ? "updated"
                                  : it->second.is<Status::Manual>()     ? "manual"
                                                                        : "failed";
            if (out.empty() || out.back() != k) out.push_back(k);
        }
        return out;
    }

    TempFolder folder;
    UserDefaults defaults{folder / "defaults.json"};
    QueueExecutor executor;
    ProbeUpdateCatalog catalog;
    std::vector<std::uint8_t> build;
    std::chrono::system_clock::time_point wallNow = std::chrono::system_clock::now();
    std::chrono::duration<double> backTimeout{20};
    std::vector<ProbeUpdateCenter::Statuses> seen;
};

}  // namespace

TEST_F(UpdateCenterTest, AnOlderEditionIsUpdatedThenRestartsAndComesBackUpdated) {
    FakeEdition edition({});
    auto center = makeCenter();
    const auto probe = probeAt(edition.port(), "1.0.0");
    center->consider({probe}, std::nullopt, false);
    ASSERT_TRUE(center->status(probe));
    EXPECT_EQ(*center->status(probe), (Status::Updating{"1.4.0", 0}));  // at once
    EXPECT_TRUE(center->isUpdating());
    EXPECT_TRUE(center->attempted().contains("127.0.0.1-1.4.0"));

    center->consider({probe}, std::nullopt, false);  // while it runs, left alone
    EXPECT_EQ(*center->status(probe), (Status::Updating{"1.4.0", 0}));

    ASSERT_TRUE(runUntil([&] { return center->status(probe) && center->status(probe)->is<Status::Updated>(); }))
        << kinds().back();
    EXPECT_EQ(*center->status(probe), Status::Updated{"1.4.0"});
    EXPECT_FALSE(center->isUpdating());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"updating", "restarting", "updated"}));
    EXPECT_EQ(edition.received(), build);
    EXPECT_TRUE(edition.verified());

    // Progress only grew, and ended at the whole build.
    std::vector<double> fractions;
    for (const auto& s : seen)
        if (const auto* u = s.at(loopback).get<Status::Updating>()) fractions.push_back(u->progress);
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);

    // Updated stays for 120 s even for a list that still shows the old version, then goes.
    center->consider({probe}, std::nullopt, false);
    EXPECT_EQ(*center->status(probe), Status::Updated{"1.4.0"});
    wallNow += 119s;
    center->consider({probeAt(edition.port(), "1.4.0")}, std::nullopt, false);
    EXPECT_EQ(*center->status(probe), Status::Updated{"1.4.0"});
    wallNow += 2s;
    center->consider({probeAt(edition.port(), "1.4.0")}, std::nullopt, false);
    EXPECT_FALSE(center->status(probe));
}

TEST_F(UpdateCenterTest, AProbeThatNeverComesBackEndsFailedAndIsNotTriedAgain) {
    FakeEdition::Options options;
    options.comesBack = false;
    FakeEdition edition(options);
    backTimeout = std::chrono::seconds(2);
    auto center = makeCenter();
    const auto probe = probeAt(edition.port(), "1.0.0");
    center->consider({probe}, std::nullopt, false);
    ASSERT_TRUE(runUntil([&] { return center->status(probe) && center->status(probe)->is<Status::Failed>(); }));
    EXPECT_EQ(*center->status(probe),
              Status::Failed{"O Probe recebeu a versão 1.4.0, mas não voltou a responder em 2 s. Confira o PC dele."});
    EXPECT_EQ(kinds(), (std::vector<std::string>{"updating", "restarting", "failed"}));
    EXPECT_EQ(edition.offers(), 1);

    center->consider({probe}, std::nullopt, false);
    EXPECT_TRUE(center->status(probe)->is<Status::Failed>());
    EXPECT_FALSE(center->isUpdating());
    executor.drain();
    EXPECT_EQ(edition.offers(), 1);
    EXPECT_EQ(ProbeUpdateCenter::notBackMessage("1.4.0", std::chrono::seconds(40)),
              "O Probe recebeu a versão 1.4.0, mas não voltou a responder em 40 s. Confira o PC dele.");
}

TEST_F(UpdateCenterTest, ABuildWhoseChecksumDoesNotMatchIsNeverSent) {
    FakeEdition edition({});
    catalog.packages[0].sha256 = SHA256::hex(SHA256::of(std::string("outra compilação")));
    auto center = makeCenter();
    const auto probe = probeAt(edition.port(), "1.0.0");
    center->consider({probe}, std::nullopt, false);
    ASSERT_TRUE(runUntil([&] { return !center->isUpdating(); }));
    EXPECT_EQ(*center->status(probe),
              (Status::Failed{"A versão do Probe embutida no app não confere com o catálogo (tamanho ou SHA-256). "
                              "Nada foi enviado."}));
    EXPECT_EQ(edition.offers(), 0);
    EXPECT_TRUE(edition.chunks().empty());
}

TEST_F(UpdateCenterTest, ACentreWithoutExecutorIsRefusedAtOnce) {
    ProbeUpdateCenter::Environment env;
    env.resources = folder.path();
    EXPECT_THROW(ProbeUpdateCenter(catalog, defaults, env), std::invalid_argument);
}

TEST_F(UpdateCenterTest, NoPackageForThePlatformOrAnUnreachableProbe) {
    FakeEdition::Options windows;
    windows.platform = "windows-x64";
    FakeEdition edition(windows);
    auto center = makeCenter();
    center->consider({probeAt(edition.port(), "1.0.0")}, std::nullopt, false);
    ASSERT_TRUE(runUntil([&] { return !center->isUpdating(); }));
    EXPECT_EQ(center->statuses().at(loopback),
              (Status::Manual{"1.0.0", "Não há versão nova para este sistema (windows-x64) embutida no app."}));
    EXPECT_EQ(edition.offers(), 0);

    // Nothing listens at that port any more: the query's failure is the status.
    std::uint16_t closedPort = 0;
    {
        FakeEdition gone({});
        closedPort = gone.port();
    }
    DiscoveredProbe other = probeAt(closedPort, "1.0.0");
    other.address = IPv4Address(127, 0, 0, 2);
    center->updateNow(other, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !center->isUpdating(); }));
    const auto* failed = center->statuses().at(other.address).get<Status::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->message.empty());
}

TEST_F(UpdateCenterTest, DecisionsWithoutAnUpdateRun) {
    auto center = makeCenter();
    auto at = [](int last, std::optional<std::string> version, bool update) {
        auto p = probeAt(1, version.value_or(""), update);
        p.address = IPv4Address(10, 0, 0, static_cast<std::uint8_t>(last));
        p.version = std::move(version);
        return p;
    };
    auto android = at(4, "1.0.0", false);
    android.os = "Android 14";
    auto lowerAndroid = at(5, "1.0.0", false);
    lowerAndroid.os = "android 14";
    auto busy = at(6, "1.0.0", true);
    busy.busy = true;

    center->consider({at(1, "1.4.0", true), at(2, "2.0", true), at(3, "1.0.0", false), android, lowerAndroid,
                      at(7, std::nullopt, true), at(8, "x", true)},
                     std::nullopt, false);
    const auto& s = center->statuses();
    EXPECT_EQ(s.size(), 3u);  // up to date, newer, unknown versions: nothing
    EXPECT_EQ(s.at(IPv4Address(10, 0, 0, 3)),
              (Status::Manual{"1.0.0",
                              "A versão 1.0.0 ainda não se atualiza sozinha: instale a 1.4.0 uma vez "
                              "(Download Probe). Depois, o Kestrava atualiza sozinho."}));
    EXPECT_EQ(s.at(IPv4Address(10, 0, 0, 4)),
              (Status::Manual{"1.0.0", "Atualize o app Kestrava Probe no celular (Download Probe)."}));
    EXPECT_TRUE(s.at(IPv4Address(10, 0, 0, 5)).get<Status::Manual>()->reason.starts_with("A versão 1.0.0"));

    // A running test or a busy probe: waiting, and no attempt is recorded.
    center->consider({at(6, "1.0.0", true)}, std::nullopt, true);
    center->consider({busy}, std::nullopt, false);
    EXPECT_EQ(center->statuses().at(busy.address), Status::Waiting{"1.4.0"});
    EXPECT_TRUE(center->attempted().empty());
    EXPECT_FALSE(center->isUpdating());

    // Automatic updates off: waiting too.
    EXPECT_TRUE(center->autoUpdate());
    center->setAutoUpdate(false);
    EXPECT_FALSE(center->autoUpdate());
    center->consider({at(9, "1.0.0", true)}, std::nullopt, false);
    EXPECT_EQ(center->statuses().at(IPv4Address(10, 0, 0, 9)), Status::Waiting{"1.4.0"});
    EXPECT_TRUE(center->attempted().empty());

    // Once up to date, waiting and manual statuses go; entries of probes not listed stay.
    center->consider({at(9, "1.4.0", true), at(3, "1.5.0", false)}, std::nullopt, false);
    EXPECT_FALSE(center->statuses().contains(IPv4Address(10, 0, 0, 9)));
    EXPECT_FALSE(center->statuses().contains(IPv4Address(10, 0, 0, 3)));
    EXPECT_TRUE(center->statuses().contains(IPv4Address(10, 0, 0, 4)));

    // An equal map notifies nobody.
    const auto before = seen.size();
    center->consider({android}, std::nullopt, false);
    EXPECT_EQ(seen.size(), before);

    // updateNow sends nothing to a probe that does not announce "update".
    center->updateNow(at(10, "1.0.0", false), std::nullopt);
    EXPECT_TRUE(center->statuses().at(IPv4Address(10, 0, 0, 10)).is<Status::Manual>());
    EXPECT_TRUE(center->attempted().empty());
}

TEST_F(UpdateCenterTest, WithoutCatalogueNothingHappensAndTheSwitchReadsTrueUnlessFalse) {
    auto center = makeCenter(std::nullopt);
    EXPECT_FALSE(center->latestVersion());
    center->consider({probeAt(1, "0.1.0")}, std::nullopt, false);
    center->updateNow(probeAt(1, "0.1.0"), std::nullopt);
    EXPECT_TRUE(center->statuses().empty());
    EXPECT_TRUE(seen.empty());

    EXPECT_TRUE(center->autoUpdate());
    defaults.set(ProbeUpdateCenter::autoUpdateKey, "no");
    EXPECT_TRUE(center->autoUpdate());
    defaults.set(ProbeUpdateCenter::autoUpdateKey, false);
    EXPECT_FALSE(center->autoUpdate());
}

TEST_F(UpdateCenterTest, AutomaticUpdatesOffStillUpdateOnDemand) {
    FakeEdition edition({});
    auto center = makeCenter();
    center->setAutoUpdate(false);
    const auto probe = probeAt(edition.port(), "1.0.0");
    center->consider({probe}, std::nullopt, false);
    EXPECT_EQ(*center->status(probe), Status::Waiting{"1.4.0"});
    center->updateNow(probe, std::nullopt);
    EXPECT_TRUE(center->isUpdating());
    ASSERT_TRUE(runUntil([&] { return center->status(probe)->is<Status::Updated>(); }));
}

TEST_F(UpdateCenterTest, DestroyingTheCentreMidRunStopsItPromptly) {
    FakeEdition::Options options;
    options.comesBack = false;
    FakeEdition edition(options);
    backTimeout = std::chrono::seconds(60);
    auto center = makeCenter();
    center->consider({probeAt(edition.port(), "1.0.0")}, std::nullopt, false);
    ASSERT_TRUE(runUntil([&] { return center->statuses().at(loopback).is<Status::Restarting>(); }));
    const auto started = std::chrono::steady_clock::now();
    center.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    executor.drain();  // what the run posted late reaches nobody
}
