#include "ViewTestSupport.hpp"

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "ProbeMenuBar/Model/ModelFixture.hpp"
#include "ProbeMenuBar/Views/AddressRow.hpp"
#include "ProbeMenuBar/Views/CommandList.hpp"
#include "ProbeMenuBar/Views/IssueRow.hpp"
#include "ProbeMenuBar/Views/LiveTestCard.hpp"
#include "ProbeMenuBar/Views/LoadTestCard.hpp"
#include "ProbeMenuBar/Views/OpenFailureNotice.hpp"
#include "ProbeMenuBar/Views/ProbeMenuContent.hpp"
#include "ProbeMenuBar/Views/ProbeModelBinding.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <thread>

namespace kestrava {
namespace {

using test::render;
using test::showsText;
using namespace std::chrono_literals;

ProbeViewState listening() {
    ProbeViewState s;
    s.serverState = ProbeAppServerState::listening(47474);
    s.status.isListening = true;
    s.headline = "Pronto para testes";
    ProbeHostInfo host;
    host.interfaces = {test::wiredInterface(), test::wifiInterface()};
    s.host = host;
    s.addresses = host.interfaces;
    s.localNetwork.value = LocalNetworkState::Value::granted;
    s.firewall =
        FirewallStatus{FirewallStatus::Global::off, std::nullopt, std::nullopt, FirewallStatus::AppRule::unknown, ""};
    return s;
}

std::vector<ProbeTestRecord> series() {
    ProbeTestRecord down = test::record(ProbeTestKind::tcpDownload, "192.168.1.20", 95s);
    ProbeTestRecord up = test::record(ProbeTestKind::tcpUpload, "192.168.1.20", 80s);
    ProbeTestRecord udp = test::record(ProbeTestKind::udpUpload, "192.168.1.20", 65s);
    udp.streams.reset();
    udp.retransmitPackets.reset();
    udp.udpSent = 12'500;
    udp.udpReceived = 12'480;
    udp.udpLost = 20;
    udp.udpJitterMs = 0.4;
    ProbeTestRecord failed = test::record(ProbeTestKind::tcpBidir, "192.168.1.20", 40s);
    failed.failure = "o app fechou a conexão de controle";
    return {down, up, udp, failed};
}

// Listening, with the latest series of tests kept.
ProbeViewState withSeries() {
    ProbeViewState s = listening();
    s.status.recent = series();
    s.status.last = s.status.recent.back();
    return s;
}

// Our views carry no meta-object of their own, so they are found by type.
template <typename T>
std::vector<T*> childrenOf(QWidget* root) {
    std::vector<T*> found;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
    return found;
}

struct Recorder {
    int menuOpened = 0, stops = 0, logs = 0, abouts = 0, quits = 0, welcomes = 0;
    std::vector<ProbeAppIssue::Action> performed;
    std::vector<bool> loginItem;
    ProbeViewActions actions() {
        ProbeViewActions a;
        a.menuOpened = [this] { ++menuOpened; };
        a.stopLoad = [this] { ++stops; };
        a.perform = [this](ProbeAppIssue::Action action) { performed.push_back(action); };
        a.setLoginItem = [this](bool on) { loginItem.push_back(on); };
        a.openLog = [this] { ++logs; };
        a.showAbout = [this] { ++abouts; };
        a.quit = [this] { ++quits; };
        a.openWelcome = [this] { ++welcomes; };
        return a;
    }
};

TEST(ProbeMenuContent, IdlePanelShowsAddressesTheLatestSeriesAndTheAllClear) {
    Recorder recorder;
    ProbeMenuContent panel(recorder.actions());
    panel.setClock(test::sampleNow);
    const ProbeViewState s = withSeries();
    panel.apply(s);

    EXPECT_EQ(panel.liveCard(), nullptr);
    EXPECT_EQ(panel.loadCard(), nullptr);
    EXPECT_TRUE(showsText(panel, QStringLiteral("ENDEREÇOS DESTE COMPUTADOR")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("use no Kestrava")));
    EXPECT_EQ(childrenOf<AddressRow>(panel.addressSection()).size(), 2u);
    ASSERT_TRUE(panel.lastRoundSection()->isVisibleTo(&panel));
    EXPECT_TRUE(showsText(panel, QStringLiteral("ÚLTIMOS TESTES")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("192.168.1.20 · há 40 s")));
    for (const ProbeTestRecord& r : s.status.recent)
        EXPECT_TRUE(showsText(panel, ProbeMenuContent::withoutOrphan(QString::fromStdString(r.summary()))))
            << r.summary();
    EXPECT_TRUE(showsText(panel, QStringLiteral("12 retransmissões · CPU do computador 18%")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("CPU do computador 18% · 12.480 de 12.500 pacotes")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("Tudo liberado")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("Rede local conectada · Firewall desligado")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("Abrir ao iniciar sessão")));
    EXPECT_FALSE(panel.loginDetailLabel()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.loginSwitch()->isChecked());
    render(panel, "panel-idle", Appearance::light);
    render(panel, "panel-idle", Appearance::dark);
}

TEST(ProbeMenuContent, ARunningTestShowsItsCardAndHidesTheSeries) {
    Recorder recorder;
    ProbeMenuContent panel(recorder.actions());
    ProbeViewState s = listening();
    s.status.recent = series();
    s.status.live = test::liveTest(ProbeTestKind::tcpDownload);
    s.isBusy = true;
    s.headline = "Testando com 192.168.1.20 — download 942\u00A0Mbps";
    panel.apply(s);
    ASSERT_NE(panel.liveCard(), nullptr);
    EXPECT_EQ(panel.loadCard(), nullptr);
    EXPECT_FALSE(panel.lastRoundSection()->isVisibleTo(&panel));
    render(panel, "panel-live-test", Appearance::light);

    // A newer snapshot moves the same card on.
    LiveTestCard* card = panel.liveCard();
    s.status.live->elapsed = 9;
    panel.apply(s);
    EXPECT_EQ(panel.liveCard(), card);
    EXPECT_EQ(card->elapsedLabel()->text(), QStringLiteral("9,0 s de 10 s"));

    // A load test and a live test at once: only the load card.
    s.status.load = test::liveLoad();
    panel.apply(s);
    EXPECT_EQ(panel.liveCard(), nullptr);
    ASSERT_NE(panel.loadCard(), nullptr);
    panel.loadCard()->stopButton()->click();
    EXPECT_EQ(recorder.stops, 1);
    render(panel, "panel-load-test", Appearance::light);

    // After the test the card leaves and the series comes back.
    s.status.live.reset();
    s.status.load.reset();
    s.isBusy = false;
    panel.apply(s);
    EXPECT_EQ(panel.liveCard(), nullptr);
    EXPECT_EQ(panel.loadCard(), nullptr);
    EXPECT_TRUE(panel.lastRoundSection()->isVisibleTo(&panel));
}

// While a test runs the panel keeps one height whatever its digits; when the
// test ends, its card stays until the test's record arrives to replace it.
TEST(ProbeMenuContent, ASteadyHeightDuringATestAndTheCardWaitsForItsRecord) {
    Recorder recorder;
    ProbeMenuContent panel(recorder.actions());
    panel.show();
    ProbeViewState s = listening();
    s.status.recent = series();
    s.status.last = s.status.recent.back();
    s.status.live = test::liveTest(ProbeTestKind::tcpBidir);
    s.isBusy = true;
    std::optional<int> height;
    for (const char* headline : {"Testando com 192.168.1.20 — ↓\u00A0942\u00A0Mbps · ↑\u00A030,5\u00A0Gbps",
                                 "Testando com 192.168.1.20 — ↓\u00A09,42\u00A0Mbps · ↑\u00A01\u00A0Mbps",
                                 "Testando com 192.168.1.20 — ↓\u00A01,10\u00A0Gbps · ↑\u00A0612\u00A0Kbps"}) {
        s.headline = headline;
        panel.apply(s);
        const int now = panel.sizeHint().height();
        if (height) EXPECT_EQ(now, *height) << headline;
        height = now;
    }
    LiveTestCard* card = panel.liveCard();
    ASSERT_NE(card, nullptr);

    // Ended, record not yet here: the card stays and the series stays hidden.
    s.status.live.reset();
    s.isBusy = false;
    s.headline = "Pronto para testes";
    panel.apply(s);
    EXPECT_EQ(panel.liveCard(), card);
    EXPECT_FALSE(panel.lastRoundSection()->isVisibleTo(&panel));
    // The record: the row takes the card's place.
    ProbeTestRecord done = test::record(ProbeTestKind::tcpBidir, "192.168.1.20", 0s);
    s.status.recent.push_back(done);
    s.status.last = done;
    panel.apply(s);
    EXPECT_EQ(panel.liveCard(), nullptr);
    EXPECT_TRUE(panel.lastRoundSection()->isVisibleTo(&panel));
    // In the same pass, before the event loop runs: the window never takes
    // the height of a panel with neither the card nor the rows.
    for (QWidget* row : panel.lastRoundSection()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!(row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            EXPECT_TRUE(row->isVisible()) << "a row of the record shows a pass later";

    // A record that never comes: the card leaves after a moment all the same.
    s.status.live = test::liveTest(ProbeTestKind::tcpDownload);
    s.isBusy = true;
    panel.apply(s);
    ASSERT_NE(panel.liveCard(), nullptr);
    s.status.live.reset();
    s.isBusy = false;
    panel.apply(s);
    EXPECT_NE(panel.liveCard(), nullptr);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (panel.liveCard() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(panel.liveCard(), nullptr);
    EXPECT_TRUE(panel.lastRoundSection()->isVisibleTo(&panel));
}

// Equal-width digit cells only where a number ticks (the live and load
// cards' figures); records, addresses, ports and times of day that stay put
// are drawn with the font's own figures.
TEST(ProbeMenuContent, OnlyTickingNumbersTakeEqualWidthDigits) {
    Recorder recorder;
    ProbeMenuContent panel(recorder.actions());
    panel.setClock(test::sampleNow);
    const ProbeViewState s = withSeries();
    panel.apply(s);
    auto hasDigit = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    };
    int staticNumbers = 0;
    for (TextLabel* label : childrenOf<TextLabel>(&panel))
        if (label->isVisibleTo(&panel) && hasDigit(label->text())) {
            ++staticNumbers;
            EXPECT_FALSE(label->tabularDigits()) << label->text().toStdString();
        }
    EXPECT_GE(staticNumbers, 5);  // the records' lines and the series' time

    for (bool load : {false, true}) {
        ProbeViewState running = s;
        running.isBusy = true;
        if (load)
            running.status.load = test::liveLoad();
        else
            running.status.live = test::liveTest(ProbeTestKind::tcpDownload);
        panel.apply(running);
        QWidget* card = load ? static_cast<QWidget*>(panel.loadCard()) : panel.liveCard();
        ASSERT_NE(card, nullptr);
        int ticking = 0;
        for (TextLabel* label : childrenOf<TextLabel>(card)) {
            if (!label->isVisibleTo(card) || !hasDigit(label->text())) continue;
            // The streams and the client's name and version stay put during a test.
            const bool stays = label->text().contains(QStringLiteral("fluxo")) ||
                               label->text().startsWith(QStringLiteral("Kestrava "));
            ticking += stays ? 0 : 1;
            EXPECT_EQ(label->tabularDigits(), !stays) << label->text().toStdString();
        }
        EXPECT_GE(ticking, load ? 4 : 2);
        // Outside the card nothing ticks.
        for (TextLabel* label : childrenOf<TextLabel>(&panel))
            if (!card->isAncestorOf(label) && label->isVisibleTo(&panel) && hasDigit(label->text()))
                EXPECT_FALSE(label->tabularDigits()) << label->text().toStdString();
        panel.apply(s);
    }
    render(panel, "panel-own-figures", Appearance::light);
    render(panel, "panel-own-figures", Appearance::dark);
}

// The panel's keys start on its first control in reading order, not on the
// login switch, and Return works the focused button.
TEST(ProbeMenuContent, TheKeysStartOnTheFirstControlAndReturnWorksIt) {
    Recorder recorder;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ProbeMenuContent(recorder.actions(), &window);
    layout->addWidget(panel);
    panel->apply(listening());
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    std::vector<QWidget*> order;
    for (QWidget* w : ReadingOrder::focusable(*panel))
        if (w->isVisibleTo(panel) && w->isEnabled()) order.push_back(w);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(QApplication::focusWidget(), order.front());
    EXPECT_NE(QApplication::focusWidget(), panel->loginSwitch());
    panel->logButton()->setFocus(Qt::TabFocusReason);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->logButton(), &down);
    EXPECT_EQ(recorder.logs, 1);
}

// A row that arrives after the panel opened comes before the controls below
// it: the first focus follows it until the user moves the focus.
TEST(ProbeMenuContent, TheFirstFocusFollowsARowThatArrivesLateUntilTheUserMoves) {
    Recorder recorder;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ProbeMenuContent(recorder.actions(), &window);
    layout->addWidget(panel);
    ProbeViewState quiet;  // starting: no rows yet
    panel->apply(quiet);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    const auto first = [&] {
        for (QWidget* w : ReadingOrder::focusable(*panel))
            if (w->isVisibleTo(panel) && w->isEnabled()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_TRUE(first());
    EXPECT_EQ(QApplication::focusWidget(), first());

    ProbeViewState failed = listening();
    failed.serverState = ProbeAppServerState::failed("A porta 47474 já está em uso", "Feche o outro programa.");
    failed.headline = failed.serverState.title;
    failed.hasProblem = true;
    failed.firewall =
        FirewallStatus{FirewallStatus::Global::on, std::nullopt, std::nullopt, FirewallStatus::AppRule::blocked, ""};
    panel->apply(failed);
    QCoreApplication::processEvents();
    QWidget* nowFirst = first();
    ASSERT_TRUE(nowFirst);
    EXPECT_NE(nowFirst, panel->loginSwitch());
    EXPECT_EQ(QApplication::focusWidget(), nowFirst) << "the focus moved to the row that came first";

    // Once the user moved on, a redraw keeps the focus where they put it.
    panel->logButton()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    panel->apply(listening());
    QCoreApplication::processEvents();
    panel->apply(failed);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), panel->logButton());
}

TEST(ProbeMenuContent, ARecordLineNeverEndsWithOneWordAlone) {
    EXPECT_EQ(ProbeMenuContent::withoutOrphan(QStringLiteral("download: parado no Probe")),
              QStringLiteral("download: parado no\u00A0Probe"));
    EXPECT_EQ(ProbeMenuContent::withoutOrphan(QStringLiteral("único")), QStringLiteral("único"));
}

TEST(ProbeMenuContent, AddressPlaceholdersIssuesAndTheLoginRow) {
    Recorder recorder;
    ProbeMenuContent panel(recorder.actions());
    ProbeViewState s;  // starting, no host yet
    panel.apply(s);
    EXPECT_TRUE(showsText(panel, QStringLiteral("Lendo as interfaces…")));
    EXPECT_FALSE(panel.lastRoundSection()->isVisibleTo(&panel));
    EXPECT_TRUE(showsText(panel, QStringLiteral("Porta 47474 aberta em TCP e UDP")));

    s.host = ProbeHostInfo{};
    s.serverState =
        ProbeAppServerState::failed("A porta 47474 já está em uso",
                                    "Outro programa já usa a porta 47474 (talvez outra cópia do Kestrava Probe "
                                    "ou o Probe em modo console). Feche-o e clique em Tentar de novo.");
    s.headline = s.serverState.title;
    s.hasProblem = true;
    s.issues = {{"server", ProbeAppIssue::Severity::problem, s.serverState.title, s.serverState.message,
                 "Tentar de novo", ProbeAppIssue::Action::retryServer},
                {"login", ProbeAppIssue::Severity::info, "Aprove \"Abrir ao iniciar sessão\"",
                 LoginItemState(LoginItemState::requiresApproval).detail().value_or(""),
                 "Abrir Aplicativos de inicialização", ProbeAppIssue::Action::openLoginItems}};
    s.loginItem = LoginItemState::requiresApproval;
    panel.apply(s);
    EXPECT_TRUE(
        showsText(panel, QStringLiteral("Sem endereço IPv4: conecte este computador a uma rede (cabo ou Wi-Fi).")));
    EXPECT_FALSE(showsText(panel, QStringLiteral("Tudo liberado")));
    // The port is another program's: the addresses are not offered to test against.
    EXPECT_TRUE(showsText(panel, QStringLiteral("o Probe não está atendendo")));
    EXPECT_FALSE(showsText(panel, QStringLiteral("use no Kestrava")));
    auto rows = childrenOf<IssueRow>(panel.permissionsSection());
    ASSERT_EQ(rows.size(), 2u);
    rows[0]->actionButton()->click();
    rows[1]->actionButton()->click();
    EXPECT_EQ(recorder.performed, (std::vector<ProbeAppIssue::Action>{ProbeAppIssue::Action::retryServer,
                                                                      ProbeAppIssue::Action::openLoginItems}));
    // Approval pending: the switch is on, the approval detail under it.
    EXPECT_TRUE(panel.loginSwitch()->isChecked());
    EXPECT_EQ(panel.loginDetailLabel()->text(),
              QString::fromStdString(*LoginItemState(LoginItemState::requiresApproval).detail()));
    render(panel, "panel-problems", Appearance::light);

    // An error of the last change takes the detail's place, in the problem colour.
    s.loginItem = LoginItemState::disabled;
    s.loginItemError = "Não foi possível escrever ~/.config/autostart/kestrava-probe.desktop";
    panel.apply(s);
    EXPECT_EQ(panel.loginDetailLabel()->text(), QString::fromStdString(*s.loginItemError));
    EXPECT_EQ(panel.loginDetailLabel()->effectiveColor(),
              Theme::qualityText(Quality::critical, panel.loginDetailLabel()->palette()));

    // The switch asks the model and then shows what the model reports.
    panel.loginSwitch()->click();
    EXPECT_EQ(recorder.loginItem, std::vector<bool>{true});
    EXPECT_FALSE(panel.loginSwitch()->isChecked());
}

TEST(ProbeMenuContent, FooterActionsAndTheQuitShortcut) {
    Recorder recorder;
    ProbeMenuContent panel(recorder.actions());
    EXPECT_EQ(panel.welcomeButton()->text(), QStringLiteral("Liberações…"));
    EXPECT_EQ(panel.logButton()->text(), QStringLiteral("Registro"));
    EXPECT_EQ(panel.aboutButton()->accessibleName(), QStringLiteral("Sobre o Kestrava Probe"));
    EXPECT_EQ(panel.quitButton()->text(), QStringLiteral("Sair"));
    EXPECT_EQ(panel.quitButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(panel.quitButton()->toolTip(),
              QStringLiteral("Fecha o Kestrava Probe (os testes deixam de ser atendidos)"));
    EXPECT_TRUE(panel.logButton()->toolTip().contains(QStringLiteral("Kestrava Probe/probe.log")));
    panel.welcomeButton()->click();
    panel.logButton()->click();
    panel.aboutButton()->click();
    panel.quitButton()->click();
    EXPECT_EQ(recorder.welcomes, 1);
    EXPECT_EQ(recorder.logs, 1);
    EXPECT_EQ(recorder.abouts, 1);
    EXPECT_EQ(recorder.quits, 1);
    // Showing the panel refreshes the model, each time.
    panel.show();
    panel.hide();
    panel.show();
    EXPECT_EQ(recorder.menuOpened, 2);
}

// Something that could not be opened: a notice under the header with the
// way around it, put away by its button.
TEST(ProbeMenuContent, ANoticeForWhatCouldNotBeOpened) {
    int dismissed = 0;
    ProbeViewActions actions;
    actions.dismissOpenFailure = [&] { ++dismissed; };
    ProbeMenuContent panel(actions);
    ProbeViewState s = listening();
    panel.apply(s);
    EXPECT_FALSE(panel.openFailureNotice()->isVisibleTo(&panel));
    s.openFailure = std::make_pair(std::string("Não foi possível abrir o registro"),
                                   std::string("Nenhum programa abriu o registro. O registro está em "
                                               "/home/ana/.local/state/Kestrava Probe/probe.log (no terminal, com o "
                                               "comando abaixo)."));
    s.openFailureCommands = {"less '/home/ana/.local/state/Kestrava Probe/probe.log'"};
    panel.apply(s);
    EXPECT_TRUE(panel.openFailureNotice()->isVisibleTo(&panel));
    EXPECT_TRUE(showsText(panel, QStringLiteral("Não foi possível abrir o registro")));
    // The command to run instead, selectable and with its copy button.
    ASSERT_TRUE(panel.openFailureNotice()->commandList()->isVisibleTo(&panel));
    ASSERT_EQ(panel.openFailureNotice()->commandList()->texts().size(), 1u);
    EXPECT_EQ(panel.openFailureNotice()->commandList()->texts()[0]->text(),
              QStringLiteral("less '/home/ana/.local/state/Kestrava Probe/probe.log'"));
    EXPECT_EQ(panel.openFailureNotice()->commandList()->copyButtons().size(), 1u);
    for (Appearance appearance : {Appearance::light, Appearance::dark})
        render(panel, QStringLiteral("panel-open-failure"), appearance);
    ASSERT_TRUE(panel.openFailureNotice()->notice());
    panel.openFailureNotice()->notice()->actionButton()->click();
    EXPECT_EQ(dismissed, 1);
    s.openFailure.reset();
    s.openFailureCommands.clear();
    panel.apply(s);
    EXPECT_FALSE(panel.openFailureNotice()->isVisibleTo(&panel));
}

TEST(ProbeMenuContent, RecordRowsMarksAndDetails) {
    using K = ProbeTestKind;
    const QColor download = Theme::mark(DS::Metric::download), upload = Theme::mark(DS::Metric::upload),
                 signal = Theme::mark(DS::Metric::signal);
    struct Case {
        K kind;
        bool failed;
        const char* symbol;
        QColor color;
    };
    for (const Case& c : {Case{K::tcpDownload, false, "arrow.down.circle.fill", download},
                          Case{K::udpDownload, false, "arrow.down.circle.fill", download},
                          Case{K::tcpUpload, false, "arrow.up.circle.fill", upload},
                          Case{K::udpUpload, false, "arrow.up.circle.fill", upload},
                          Case{K::tcpBidir, false, "arrow.up.arrow.down.circle.fill", signal},
                          Case{K::load, false, "bolt.horizontal.circle.fill", ProbeTint::load()},
                          Case{K::peer, false, "arrow.triangle.swap", signal},
                          Case{K::tcpUpload, true, "exclamationmark.circle", ProbeTint::attention()}}) {
        ProbeTestRecord r = test::record(c.kind, "10.0.0.2", 5s);
        if (c.failed) r.failure = "recusado";
        const auto mark = ProbeMenuContent::recordMark(r);
        EXPECT_STREQ(mark.symbol, c.symbol);
        EXPECT_EQ(mark.color, c.color);
    }

    ProbeTestRecord load = test::record(K::load, "10.0.0.2", 5s);
    load.retransmitPackets.reset();
    load.load = ProbeLoadSummary{};
    load.load->accepted = 12'480;
    load.load->requests = 98'000;
    EXPECT_EQ(ProbeMenuContent::detail(load),
              QStringLiteral("12.480 aceitas · 98.000 respostas · CPU do computador 18%"));
    load.load->rejected = 3;
    EXPECT_EQ(ProbeMenuContent::detail(load),
              QStringLiteral("12.480 aceitas · 3 recusadas · 98.000 respostas · CPU do computador 18%"));

    ProbeTestRecord down = test::record(K::tcpDownload, "10.0.0.2", 5s);
    down.cpuAvg.reset();
    down.retransmitPackets = 0;
    EXPECT_EQ(ProbeMenuContent::detail(down), QStringLiteral("0 retransmissões"));
    down.retransmitPackets = 1;
    EXPECT_EQ(ProbeMenuContent::detail(down), QStringLiteral("1 retransmissão"));
    down.retransmitPackets = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(ProbeMenuContent::detail(down), QStringLiteral("9.223.372.036.854.775.807 retransmissões"));
    ProbeTestRecord up = test::record(K::tcpUpload, "10.0.0.2", 5s);
    up.cpuAvg.reset();
    up.retransmitPackets = 40;  // the probe does not send in an upload
    EXPECT_EQ(ProbeMenuContent::detail(up), std::nullopt);

    EXPECT_EQ(ProbeMenuContent::lastRoundTitle(1), QStringLiteral("Último teste"));
    EXPECT_EQ(ProbeMenuContent::lastRoundTitle(3), QStringLiteral("Últimos testes"));
}

TEST(ProbeMenuContent, AllClearDetail) {
    ProbeViewState s = listening();
    EXPECT_EQ(ProbeMenuContent::okDetail(s), QStringLiteral("Rede local conectada · Firewall desligado"));
    s.firewall = FirewallStatus{FirewallStatus::Global::on, false, std::nullopt, FirewallStatus::AppRule::allowed, ""};
    EXPECT_EQ(ProbeMenuContent::okDetail(s), QStringLiteral("Rede local conectada · Firewall liberado"));
    s.firewall->blockAll = true;
    EXPECT_EQ(ProbeMenuContent::okDetail(s), QStringLiteral("Rede local conectada"));
    s.firewall = FirewallStatus::withoutFirewallTool("");
    EXPECT_EQ(ProbeMenuContent::okDetail(s), QStringLiteral("Rede local conectada · Nenhum firewall encontrado"));
    s.localNetwork.value = LocalNetworkState::Value::unknown;
    s.firewall.reset();
    EXPECT_EQ(ProbeMenuContent::okDetail(s), QStringLiteral("Porta 47474 aberta em TCP e UDP"));
    s.port = 50000;
    EXPECT_EQ(ProbeMenuContent::okDetail(s), QStringLiteral("Porta 50000 aberta em TCP e UDP"));
}

// The panel bound to a real model whose server runs on loopback: a client's
// TCP download shows the live card, then the record under the latest series.
class PanelWithModel : public testing::ModelFixture {};

TEST_F(PanelWithModel, ATCPDownloadShowsTheLiveCardThenTheRecord) {
    makeModel();
    model->refreshesOnOpen = false;
    int welcomes = 0;
    std::unique_ptr<ProbeMenuContent> panel(ProbeModelBinding::panel(*model, [&] { ++welcomes; }));
    model->start();
    ASSERT_TRUE(pump([&] { return model->serverState().isListening(); }));
    const std::uint16_t port = model->port();
    EXPECT_TRUE(showsText(*panel, QStringLiteral("Pronto para testes")));

    kestrava::testing::ControlClient client(port);
    auto token = client.hello("Kestrava <teste> & cia");
    ASSERT_TRUE(token);
    client.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 1.5}});
    ASSERT_TRUE(client.read());  // ready
    kestrava::testing::DataClient data(port, *token, DataDirection::download, 0);
    std::thread sink([&] {
        std::vector<std::uint8_t> buffer(256 * 1024);
        while (::recv(data.fd(), buffer.data(), buffer.size(), 0) > 0) {}
    });
    ASSERT_TRUE(
        pump([&] { return panel->liveCard() && panel->liveCard()->live().stage == ProbeLiveTest::Stage::running; }));
    EXPECT_EQ(panel->liveCard()->titleLabel()->text(), QStringLiteral("Download"));
    EXPECT_EQ(panel->liveCard()->clientLabel()->text(), QStringLiteral("Kestrava <teste> & cia"));
    EXPECT_FALSE(panel->lastRoundSection()->isVisibleTo(panel.get()));
    render(*panel, "panel-model-live", Appearance::light);

    ASSERT_TRUE(client.readType("result", 8s));
    sink.join();
    ASSERT_TRUE(pump([&] { return !panel->liveCard() && panel->lastRoundSection()->isVisibleTo(panel.get()); }));
    EXPECT_TRUE(showsText(*panel, QStringLiteral("ÚLTIMO TESTE")));
    ASSERT_EQ(model->status().recent.size(), 1u);
    EXPECT_TRUE(showsText(
        *panel, ProbeMenuContent::withoutOrphan(QString::fromStdString(model->status().recent.front().summary()))));
    render(*panel, "panel-model-record", Appearance::light);
    model->server().stop();
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

// A retry that succeeds at once redraws the section from inside the row's
// own button: the row leaves safely and the all-clear takes its place.
TEST(ProbeMenuContent, AnActionThatRedrawsItsOwnRowAtOnce) {
    ProbeViewActions actions;
    ProbeMenuContent* panelPointer = nullptr;
    ProbeViewState fixed = listening();
    actions.perform = [&](ProbeAppIssue::Action) { panelPointer->apply(fixed); };
    ProbeMenuContent panel(actions);
    panelPointer = &panel;
    ProbeViewState failed = fixed;
    failed.serverState = ProbeAppServerState::failed("Não foi possível abrir o servidor", "Sem permissão.");
    failed.issues = {{"server", ProbeAppIssue::Severity::problem, failed.serverState.title, failed.serverState.message,
                      "Tentar de novo", ProbeAppIssue::Action::retryServer}};
    panel.apply(failed);
    auto rows = childrenOf<IssueRow>(panel.permissionsSection());
    ASSERT_EQ(rows.size(), 1u);
    rows.front()->actionButton()->click();
    EXPECT_TRUE(childrenOf<IssueRow>(panel.permissionsSection()).empty());
    EXPECT_TRUE(showsText(panel, QStringLiteral("Tudo liberado")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kestrava
