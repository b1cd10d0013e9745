#include <net/if.h>

#include "LoadScreenFixture.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "SpeedTest/Load/Views/Screen/LoadUpdateProbeHelp.hpp"
#include "Support/NetworkNamespace.hpp"

namespace kestrava::testing {
namespace {

// "pc" 10.1.0.2/24 cabled to "lab", which holds two probes: 10.1.0.3 with
// the load test and 10.1.0.4 without it. The test thread stays in "pc", so
// every thread the models start works from there.
class LoadScreenNamespaceTest : public LoadScreenFixture {
protected:
    explicit LoadScreenNamespaceTest(std::string network = "10.1.0") : net(std::move(network)) {}
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        LoadScreenFixture::SetUp();
        pc = spaces.add("pc");
        lab = spaces.add("lab");
        testnet::Namespaces::link(pc, "pc0", net + ".2/24", lab, "l0", net + ".3/24");
        testnet::must({"ip", "-n", lab, "addr", "add", net + ".4/24", "dev", "l0"});
        ready = startProbe(readyAddress, 0, true);
        old = startProbe(oldAddress, ready->port(), false);
        inside = std::make_unique<testnet::InNamespace>(pc);
        NetInterface i;
        i.bsdName = "pc0";
        i.displayName = "Ethernet";
        i.kind = InterfaceKind::ethernet;
        i.index = ::if_nametoindex("pc0");
        i.isUp = i.isHardware = i.hasLink = i.isPrimary = true;
        i.ipv4.push_back(*IPv4Subnet::parse(net + ".2/24"));
        list = {i};
        monitor->refresh();
        main.drain();
        selection->setSelectedName("pc0");
        main.drain();
        lan = std::make_unique<LANSpeedModel>(*speedHistory, defaults, main);
        lan->probePort = ready->port();
        lan->discoveryDuration = 0.4s;
        lan->discoveryTargets = std::vector<IPv4Address>{readyAddress, oldAddress};
    }
    void TearDown() override {
        screen.reset();
        model.reset();
        lan.reset();
        inside.reset();
        if (ready) ready->stop();
        if (old) old->stop();
        LoadScreenFixture::TearDown();
    }
    std::unique_ptr<ProbeServer> startProbe(IPv4Address address, std::uint16_t port, bool load) {
        testnet::InNamespace in(lab);
        auto c = configuration();
        c.bindAddress = address;
        c.port = port;
        if (!load) {
            c.services.loadTest = false;
            c.services.loadConnections = {};
        }
        auto probe = std::make_unique<ProbeServer>(std::move(c), logger);
        probe->start();
        return probe;
    }

    std::string net;
    IPv4Address readyAddress = *IPv4Address::parse(net + ".3");
    IPv4Address oldAddress = *IPv4Address::parse(net + ".4");
    testnet::Namespaces spaces;
    std::string pc, lab;
    std::unique_ptr<ProbeServer> ready, old;
    std::unique_ptr<testnet::InNamespace> inside;
};

TEST_F(LoadScreenNamespaceTest, AProbeWithoutTheLoadTestIsExplainedAndTheChoiceSurvivesARebuild) {
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2 && !lan->isDiscovering(); }));
    auto* card = screen->targetCard();
    ASSERT_TRUE(screen->selectedProbe());
    EXPECT_EQ(screen->selectedProbe()->address, readyAddress) << "the ready probe is the fallback";
    ASSERT_TRUE(until([&] { return card->badge() && card->badge()->text() == "pronto"; }));
    EXPECT_TRUE(screen->canStart());
    EXPECT_TRUE(screen->notices().empty());
    ASSERT_TRUE(card->switchMenu()->isVisible());
    QAction* outdated = nullptr;
    for (QAction* a : card->switchEntries()->actions())
        if (a->text().contains("10.1.0.4")) outdated = a;
    ASSERT_TRUE(outdated);
    EXPECT_TRUE(outdated->text().endsWith(" — 10.1.0.4 — sem Bombardeio (atualizar)"));

    outdated->trigger();
    ASSERT_TRUE(until([&] { return screen->selectedProbeText() == "10.1.0.4"; }));
    ASSERT_TRUE(until([&] { return card->badge() && card->badge()->text() == "atualizar"; }));
    EXPECT_FALSE(screen->canStart());
    EXPECT_FALSE(startButton()->isEnabled());
    ASSERT_EQ(screen->notices().size(), 1u);
    const auto* notice = screen->notices().front();
    EXPECT_EQ(notice->kind(), NoticeKind::warning);
    EXPECT_EQ(notice->titleLabel()->text().toStdString(),
              "Atualize o Kestrava Probe de " + screen->selectedProbe()->displayName());
    EXPECT_EQ(notice->messageLabel()->text().toStdString(),
              "Ele está na versão 9.9.9, que ainda não tem o Bombardeio. Os testes da Rede local continuam "
              "funcionando com ele.");
    auto* help = dynamic_cast<LoadUpdateProbeHelp*>(screen->updateHelp());
    ASSERT_TRUE(help);
    ASSERT_EQ(help->lines().size(), 3u);
    EXPECT_EQ(help->lines()[2]->text().toStdString(),
              "No Linux: copie o pacote novo para o aparelho e rode sudo sh instalar.sh de novo (troca o programa e "
              "reinicia o serviço).");
    EXPECT_FALSE(help->exportMenu()) << "the host offers no saving of editions";
    shoot(*screen, "outdated-probe");

    // A new screen and model take the remembered probe again.
    screen.reset();
    makeModel();
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2; }));
    EXPECT_EQ(screen->selectedProbe()->address, oldAddress);

    // Back to the ready one: it starts from the pc's interface.
    for (QAction* a : screen->targetCard()->switchEntries()->actions())
        if (a->text().contains("10.1.0.3")) {
            a->trigger();
            break;
        }
    ASSERT_TRUE(until([&] { return screen->canStart(); }));
    EXPECT_TRUE(screen->notices().empty());
    quietExpert(5);
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == LoadTestModel::RunState::running; }, 60s));
    EXPECT_EQ(screen->selectedProbeText(), "10.1.0.3");
    EXPECT_TRUE(model->probe());
    EXPECT_FALSE(screen->targetCard()->switchMenu()->isEnabled());
    EXPECT_FALSE(screen->targetCard()->originMenu()->isEnabled());
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == LoadTestModel::RunState::idle; }, 60s));
}

// Our run over the cable, searched during it as the LAN or path-map screen
// would: the probe is busy with the pc, 10.1.0.2, which the run comes from,
// while here it reads as our own run beside its stop; the moment the run ends
// it is ready here, in the menu and in the shared list, with no search in
// between, and the button offers a new test.
TEST_F(LoadScreenNamespaceTest, OurRunsProbeIsReadyTheMomentTheRunEnds) {
    quietExpert(5);
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2 && !lan->isDiscovering() && screen->canStart(); }));
    ASSERT_EQ(screen->selectedProbe()->address, readyAddress);
    auto* card = screen->targetCard();
    const auto listed = [&] {
        for (const auto& p : lan->probes())
            if (p.address == readyAddress) return p;
        return DiscoveredProbe{};
    };
    const auto menuText = [&] {
        for (QAction* a : card->switchEntries()->actions())
            if (a->text().contains("10.1.0.3")) return a->text().toStdString();
        return std::string();
    };
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == LoadTestModel::RunState::running || !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->isRunning()) << (model->problem() ? model->problem()->message : "");

    bool searched = false;
    lan->refreshProbes(selection->context(), true, [&] { searched = true; });
    ASSERT_TRUE(until([&] { return searched; }));
    ASSERT_TRUE(model->isRunning()) << "the search ended during the run";
    ASSERT_TRUE(listed().busy);
    EXPECT_EQ(lan->busyPeer(listed()), IPv4Address(10, 1, 0, 2)) << lan->busyMessages().at(readyAddress);
    ASSERT_TRUE(card->badge());
    EXPECT_EQ(card->badge()->text(), "bombardeando") << "our own run, beside its stop";
    EXPECT_EQ(startTitle(), "Parar");

    bool readyAtTheEnd = false;
    const auto token = model->observe(LoadTestModel::Property::state, [&] {
        if (model->state() != LoadTestModel::RunState::idle) return;
        readyAtTheEnd = !listed().busy && !lan->busyMessages().count(readyAddress) && card->badge() &&
                        card->badge()->text() == "pronto" && screen->canStart() &&
                        menuText().find("ocupado") == std::string::npos;
    });
    const auto last = lan->lastDiscovery();
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == LoadTestModel::RunState::idle; }, 60s));
    model->removeObserver(LoadTestModel::Property::state, token);
    EXPECT_EQ(model->problem(), std::nullopt);
    EXPECT_TRUE(readyAtTheEnd) << menuText();
    EXPECT_EQ(lan->lastDiscovery(), last) << "no search in between";
    EXPECT_EQ(startTitle(), "Novo teste");
    EXPECT_TRUE(startButton()->isEnabled());
    shoot(*screen, "load-run-ended");
}

// 100.64/10 is no local range: such a probe answers, but a load test
// against it is refused before it starts.
class LoadScreenOutsideTest : public LoadScreenNamespaceTest {
protected:
    LoadScreenOutsideTest() : LoadScreenNamespaceTest("100.64.0") {}
};

TEST_F(LoadScreenOutsideTest, AProbeOutsideTheLocalRangesIsExplainedOnTheDisabledStart) {
    lan->discoveryTargets = std::vector<IPv4Address>{readyAddress};
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 1 && !lan->isDiscovering(); }));
    ASSERT_TRUE(until([&] { return screen->targetCard()->nameButton() != nullptr; }));
    // Beside the reason it cannot start, the probe is not called ready.
    EXPECT_FALSE(screen->targetCard()->badge());
    const auto issue = LoadTestModel::startIssue(screen->selectedProbe(), selection->context());
    ASSERT_TRUE(issue);
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_EQ(startButton()->toolTip().toStdString(), *issue);
    ASSERT_EQ(screen->notices().size(), 1u);
    EXPECT_EQ(screen->notices().front()->kind(), NoticeKind::info);
    EXPECT_EQ(screen->notices().front()->titleLabel()->text().toStdString(), *issue);
    screen->start();
    EXPECT_EQ(model->state(), LoadTestModel::RunState::idle) << "the guard holds";
    shoot(*screen, "outside-probe");
}

}  // namespace
}  // namespace kestrava::testing
