#include "ViewTestSupport.hpp"

#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "ProbeMenuBar/Model/ModelFixture.hpp"
#include "ProbeMenuBar/Views/CommandList.hpp"
#include "ProbeMenuBar/Views/ProbeModelBinding.hpp"
#include "ProbeMenuBar/Views/ProbeWelcomeView.hpp"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace kestrava {
namespace {

using test::render;
using test::showsText;
using B = CheckBadge::State;
using V = LocalNetworkState::Value;
using Verdict = FirewallStatus::Verdict;

FirewallStatus firewall(FirewallStatus::Global global, std::optional<bool> blockAll, FirewallStatus::AppRule app,
                        std::optional<bool> stealth = std::nullopt) {
    return FirewallStatus{global, blockAll, stealth, app, ""};
}

ProbeViewState firstRun() {
    ProbeViewState s;
    s.serverState = ProbeAppServerState::listening(47474);
    s.status.isListening = true;
    s.addresses = {test::wiredInterface()};
    s.isInApplications = true;
    return s;
}

TEST(ProbeWelcomeView, LocalNetworkBadgeAndButtons) {
    struct Case {
        V value;
        bool checking;
        B state;
        const char* text;
    };
    for (const Case& c :
         {Case{V::granted, true, B::ok, "Conectada"}, Case{V::granted, false, B::ok, "Conectada"},
          Case{V::denied, true, B::checking, "Verificando…"}, Case{V::denied, false, B::problem, "Bloqueada"},
          Case{V::waiting, false, B::pending, "Sem confirmação"}, Case{V::unknown, false, B::problem, "Sem rede"}}) {
        ProbeViewState s = firstRun();
        s.localNetwork.value = c.value;
        s.isCheckingLocalNetwork = c.checking;
        EXPECT_EQ(ProbeWelcomeView::localNetworkBadge(s),
                  (ProbeWelcomeView::Badge{c.state, QString::fromUtf8(c.text)}));
    }

    int networkSettings = 0, verifications = 0;
    ProbeViewActions actions;
    actions.openNetworkSettings = [&] { ++networkSettings; };
    actions.verifyLocalNetwork = [&] { ++verifications; };
    ProbeWelcomeView view(actions);
    ProbeViewState s = firstRun();
    s.localNetwork.value = V::granted;
    view.apply(s);
    EXPECT_FALSE(view.localNetworkPrimaryButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.localNetworkSecondaryButton()->isVisibleTo(&view));

    // Refused by the system: checking again is what helps.
    s.localNetwork.value = V::denied;
    view.apply(s);
    EXPECT_EQ(view.localNetworkPrimaryButton()->text(), QStringLiteral("Verificar de novo"));
    EXPECT_FALSE(view.localNetworkSecondaryButton()->isVisibleTo(&view));
    view.localNetworkPrimaryButton()->click();
    EXPECT_EQ(verifications, 1);

    // An address but no server: the step does not claim the probe answers;
    // the server notice's "Tentar de novo" is the way on.
    s.localNetwork.value = V::granted;
    s.serverState = ProbeAppServerState::failed("Porta 47474 em uso", "Outro programa usa a porta.");
    s.status.isListening = false;
    view.apply(s);
    EXPECT_EQ(view.localNetworkBadgeView()->text(), QStringLiteral("Sem resposta"));
    EXPECT_EQ(view.localNetworkBadgeView()->state(), B::problem);
    EXPECT_NE(view.stepMessage(1)->text(), QString::fromStdString(s.localNetwork.message()));
    EXPECT_TRUE(view.stepMessage(1)->text().contains(QStringLiteral("não está atendendo")));
    EXPECT_FALSE(showsText(view, QStringLiteral("Conectada")));
    ASSERT_TRUE(view.serverNotice());
    s = firstRun();

    // No local network, or no answer yet: check again, or get a network.
    for (V value : {V::waiting, V::unknown}) {
        s.localNetwork.value = value;
        view.apply(s);
        EXPECT_TRUE(view.localNetworkPrimaryButton()->isVisibleTo(&view));
        EXPECT_EQ(view.localNetworkPrimaryButton()->text(), QStringLiteral("Verificar de novo"));
        EXPECT_EQ(view.localNetworkSecondaryButton()->text(), QStringLiteral("Abrir configurações de rede"));
        EXPECT_FALSE(showsText(view, QStringLiteral("Abrir Privacidade e Segurança")));
    }
    view.localNetworkPrimaryButton()->click();
    view.localNetworkSecondaryButton()->click();
    EXPECT_EQ(verifications, 2);
    EXPECT_EQ(networkSettings, 1);
    EXPECT_EQ(view.stepMessage(1)->text(), QString::fromStdString(s.localNetwork.message()));
    // While the check runs the button waits.
    s.isCheckingLocalNetwork = true;
    view.apply(s);
    EXPECT_FALSE(view.localNetworkPrimaryButton()->isEnabled());
}

TEST(ProbeWelcomeView, FirewallBadgeMessageAndButtons) {
    using G = FirewallStatus::Global;
    using A = FirewallStatus::AppRule;
    struct Case {
        std::optional<FirewallStatus> status;
        bool checking;
        B state;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, true, B::checking, "Verificando…"},
        {std::nullopt, false, B::pending, "Não verificado"},
        {firewall(G::off, std::nullopt, A::unknown), false, B::ok, "Desligado"},
        {firewall(G::on, false, A::allowed), false, B::ok, "Liberado"},
        {firewall(G::on, false, A::notListed), false, B::pending, "Vai perguntar"},
        {firewall(G::on, false, A::blocked), false, B::problem, "Bloqueado"},
        {firewall(G::on, true, A::allowed), false, B::problem, "Bloqueia tudo"},
        {firewall(G::unknown, std::nullopt, A::unknown), false, B::pending, "Não verificado"},
    };
    for (const Case& c : cases) {
        ProbeViewState s = firstRun();
        s.firewall = c.status;
        s.isCheckingFirewall = c.checking;
        EXPECT_EQ(ProbeWelcomeView::firewallBadge(s), (ProbeWelcomeView::Badge{c.state, QString::fromUtf8(c.text)}));
    }

    ProbeViewState s = firstRun();
    const QString firstConnection = ProbeWelcomeView::firewallMessage(s);
    EXPECT_EQ(
        firstConnection,
        QStringLiteral(
            "Se o Firewall estiver ativo, libere a porta 47474 em TCP e UDP para as conexões de entrada do Kestrava."));
    s.firewall = firewall(G::on, false, A::allowed, true);
    EXPECT_EQ(
        ProbeWelcomeView::firewallMessage(s),
        QString::fromStdString(s.firewall->message()) +
            QStringLiteral(
                " O modo furtivo está ligado: este computador não responde a ping, mas os testes do Probe funcionam."));
    s.firewall = firewall(G::on, false, A::blocked);
    EXPECT_EQ(ProbeWelcomeView::firewallMessage(s),
              QString::fromStdString(s.firewall->message()) +
                  QStringLiteral(" Para liberar, permita conexões de entrada na porta 47474 em TCP e UDP (no terminal, "
                                 "com os comandos abaixo)."));
    s.firewall = FirewallStatus::withoutFirewallTool("/x");
    EXPECT_EQ(ProbeWelcomeView::firewallMessage(s), QString::fromStdString(s.firewall->message()));
    EXPECT_EQ(ProbeWelcomeView::firewallBadge(s),
              (ProbeWelcomeView::Badge{CheckBadge::State::ok, QStringLiteral("Nenhum firewall")}));

    int verifies = 0, opens = 0;
    ProbeViewActions actions;
    actions.verifyFirewall = [&] { ++verifies; };
    actions.openFirewallSettings = [&] { ++opens; };
    ProbeWelcomeView view(actions);
    s = firstRun();
    view.apply(s);
    EXPECT_TRUE(view.openFirewallButton()->isVisibleTo(&view));  // no status yet
    EXPECT_TRUE(view.verifyFirewallButton()->isEnabled());
    view.verifyFirewallButton()->click();
    view.openFirewallButton()->click();
    EXPECT_EQ(verifies, 1);
    EXPECT_EQ(opens, 1);
    s.firewall = firewall(G::on, false, A::allowed);
    view.apply(s);
    EXPECT_FALSE(view.openFirewallButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.stepMessage(2)->text().contains(QStringLiteral("Caminho:")));
    EXPECT_FALSE(view.firewallCommands()->isVisibleTo(&view)) << "commands with nothing to fix";

    // Only nftables here, and it could not be read: its commands, each
    // selectable and with its own copy button; the time of the check shows.
    FirewallStatus unread = firewall(G::unknown, std::nullopt, A::unknown);
    unread.tool = FirewallStatus::Tool::nftables;
    s.firewall = unread;
    s.lastFirewallCheck = std::chrono::system_clock::now();
    view.apply(s);
    ASSERT_TRUE(view.firewallCommands()->isVisibleTo(&view));
    const auto texts = view.firewallCommands()->texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("sudo nft list ruleset"));
    EXPECT_TRUE(texts[1]->text().startsWith(QStringLiteral("sudo nft insert rule")));
    for (QLabel* text : texts) EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    const auto copies = view.firewallCommands()->copyButtons();
    ASSERT_EQ(copies.size(), 2u);
    copies[1]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), texts[1]->text());
    EXPECT_TRUE(view.lastFirewallCheckLabel()->isVisibleTo(&view));
    EXPECT_TRUE(view.lastFirewallCheckLabel()->text().startsWith(QStringLiteral("Verificado às ")));
    // A time of day that does not tick: the font's own figures.
    EXPECT_FALSE(view.lastFirewallCheckLabel()->tabularDigits());
    test::render(view, "welcome-firewall-commands", Appearance::light);
    for (QLabel* text : texts)
        EXPECT_EQ(text->height(), text->heightForWidth(text->width())) << "a command's line is not as tall as its text";
    test::render(view, "welcome-firewall-commands", Appearance::dark);
}

TEST(ProbeWelcomeView, LoginStepBadgeMessageAndControls) {
    using L = LoginItemState;
    EXPECT_EQ(ProbeWelcomeView::loginBadge(L::enabled), (ProbeWelcomeView::Badge{B::ok, QStringLiteral("Ligado")}));
    EXPECT_EQ(ProbeWelcomeView::loginBadge(L::disabled),
              (ProbeWelcomeView::Badge{B::pending, QStringLiteral("Desligado")}));
    EXPECT_EQ(ProbeWelcomeView::loginBadge(L::requiresApproval),
              (ProbeWelcomeView::Badge{B::pending, QStringLiteral("Falta aprovar")}));
    EXPECT_EQ(ProbeWelcomeView::loginBadge(L::unavailable),
              (ProbeWelcomeView::Badge{B::problem, QStringLiteral("Indisponível")}));

    std::vector<bool> wanted;
    int loginItems = 0;
    ProbeViewActions actions;
    actions.setLoginItem = [&](bool on) { wanted.push_back(on); };
    actions.openLoginItemsSettings = [&] { ++loginItems; };
    ProbeWelcomeView view(actions);
    ProbeViewState s = firstRun();
    view.apply(s);
    EXPECT_EQ(view.stepMessage(3)->text(),
              QStringLiteral(
                  "O Probe fica disponível na área de notificação do painel sempre que você entrar neste computador."));
    EXPECT_FALSE(view.loginItemsButton()->isVisibleTo(&view));
    view.loginSwitch()->click();
    EXPECT_EQ(wanted, std::vector<bool>{true});
    EXPECT_FALSE(view.loginSwitch()->isChecked());  // follows the model, which has not changed

    s.loginItem = L::requiresApproval;
    view.apply(s);
    EXPECT_TRUE(view.loginSwitch()->isChecked());
    EXPECT_EQ(view.loginBadgeView()->text(), QStringLiteral("Falta aprovar"));
    ASSERT_TRUE(view.loginItemsButton()->isVisibleTo(&view));
    view.loginItemsButton()->click();
    EXPECT_EQ(loginItems, 1);
    EXPECT_EQ(view.stepMessage(3)->text(), QString::fromStdString(*L(L::requiresApproval).detail()));
    s.loginItemError = "Não foi possível criar a entrada de início automático";
    view.apply(s);
    EXPECT_EQ(view.stepMessage(3)->text(), QString::fromStdString(*s.loginItemError));
}

TEST(ProbeWelcomeView, RendersTheFirstRunAndTheStatesThatNeedTheUser) {
    int retries = 0, reveals = 0;
    ProbeViewActions actions;
    actions.retryServer = [&] { ++retries; };
    actions.revealInstallation = [&] { ++reveals; };

    ProbeWelcomeView view(actions);
    ProbeViewState s = firstRun();
    view.apply(s);
    EXPECT_EQ(view.serverNotice(), nullptr);
    EXPECT_FALSE(view.installNotice()->isVisibleTo(&view));
    EXPECT_TRUE(showsText(view, QStringLiteral("Bem-vindo ao Kestrava Probe")));
    EXPECT_TRUE(showsText(view, QStringLiteral("NO KESTRAVA, TESTE CONTRA")));
    EXPECT_TRUE(showsText(view, QStringLiteral("porta 47474, TCP e UDP")));
    EXPECT_EQ(view.stepCard(2)->accessibleName(), QStringLiteral("Passo 2: Firewall do sistema"));
    render(view, "welcome-first-run", Appearance::light);
    render(view, "welcome-first-run", Appearance::dark);

    ProbeWelcomeView troubled(actions);
    s.serverState =
        ProbeAppServerState::failed("A porta 47474 já está em uso",
                                    "\"nc\" (pid 4242) já usa a porta 47474. Feche esse programa e clique em "
                                    "Tentar de novo.");
    s.port = 47474;
    s.addresses.clear();
    s.localNetwork.value = V::denied;
    s.localNetwork.isInApplications = false;
    s.isInApplications = false;
    s.firewall = firewall(FirewallStatus::Global::on, false, FirewallStatus::AppRule::blocked, true);
    s.loginItem = LoginItemState::requiresApproval;
    s.issues = {{"install", ProbeAppIssue::Severity::attention, "Instale o Kestrava Probe",
                 "O Kestrava Probe está rodando da pasta de compilação. Instale-o em /usr ou /opt e abra de novo.",
                 "Mostrar na pasta", ProbeAppIssue::Action::revealInFinder}};
    troubled.apply(s);
    EXPECT_EQ(troubled.installNotice()->messageLabel()->text(), QString::fromStdString(s.issues[0].message));
    ASSERT_NE(troubled.serverNotice(), nullptr);
    EXPECT_EQ(troubled.serverNotice()->titleLabel()->text(), QStringLiteral("A porta 47474 já está em uso"));
    troubled.serverNotice()->actionButton()->click();
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(troubled.installNotice()->isVisibleTo(&troubled));
    troubled.installNotice()->actionButton()->click();
    EXPECT_EQ(reveals, 1);
    EXPECT_TRUE(showsText(troubled, QStringLiteral("Sem endereço IPv4 agora: conecte este computador a uma rede.")));
    render(troubled, "welcome-needs-the-user", Appearance::light);

    // The server's notice leaves once the retry worked.
    s.serverState = ProbeAppServerState::listening(47474);
    troubled.apply(s);
    EXPECT_EQ(troubled.serverNotice(), nullptr);
}

// The assistant bound to a model whose firewall check is slow: the badge and
// the button follow the check while it runs.
class WelcomeWithModel : public testing::ModelFixture {
protected:
    void TearDown() override {
        release();
        testing::ModelFixture::TearDown();
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }
    ProbeAppModel::Environment slowEnvironment() {
        ProbeAppModel::Environment env = environment();
        env.runInBackground = {};  // the model's own threads: the main thread stays free
        env.firewallCheck = [this](const std::vector<std::string>&, std::uint16_t) {
            std::unique_lock lock(mutex);
            ++running;
            wake.wait(lock, [this] { return released; });
            return firewallStatus(FirewallStatus::Global::on, false, FirewallStatus::AppRule::allowed);
        };
        return env;
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    int running = 0;
};

TEST_F(WelcomeWithModel, VerifyingTheFirewallDisablesItsButtonUntilTheSlowCheckEnds) {
    makeModel(loopbackConfiguration(), slowEnvironment());
    int dismissed = 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = ProbeModelBinding::welcome(*model, [&] { ++dismissed; });
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    // With no control focused, Return is "Pronto".
    ASSERT_EQ(QApplication::focusWidget(), view);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &down);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(defaults->boolean("probe.welcomeCompleted"), true);
}

void pressKey(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QCoreApplication::sendEvent(target, &up);
    QCoreApplication::processEvents();
}

// Return and space work the focused button; "Pronto" takes Return only
// while no other button has the keyboard. When a focused button goes away,
// the keyboard moves to its neighbour in reading order.
TEST(ProbeWelcomeView, ReturnAndSpaceGoToTheFocusedButton) {
    int firewallOpened = 0, verified = 0, completed = 0;
    ProbeViewActions actions;
    actions.openFirewallSettings = [&] { ++firewallOpened; };
    actions.verifyFirewall = [&] { ++verified; };
    actions.completeWelcome = [&] { ++completed; };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ProbeWelcomeView(actions, &window);
    layout->addWidget(view);
    ProbeViewState s = firstRun();
    view->apply(s);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    view->openFirewallButton()->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(firewallOpened, 1);
    EXPECT_EQ(completed, 0) << "Return finished the assistant from another button";
    pressKey(Qt::Key_Space);
    EXPECT_EQ(firewallOpened, 2);
    view->verifyFirewallButton()->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(verified, 1);
    EXPECT_EQ(completed, 0);

    // The switch keeps to space: Return on it is "Pronto".
    view->loginSwitch()->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(completed, 1);

    // Step 1's buttons go once the check passes: the keys move on to step 2.
    view->localNetworkSecondaryButton()->setFocus(Qt::TabFocusReason);
    s.localNetwork.value = LocalNetworkState::Value::granted;
    view->apply(s);
    EXPECT_EQ(QApplication::focusWidget(), view->verifyFirewallButton());
    // A check disables the button for a moment: a neighbour holds the keys,
    // then they come back.
    s.isCheckingFirewall = true;
    view->apply(s);
    EXPECT_EQ(QApplication::focusWidget(), view->openFirewallButton());
    s.isCheckingFirewall = false;
    view->apply(s);
    EXPECT_EQ(QApplication::focusWidget(), view->verifyFirewallButton());
}

// On a short screen the steps scroll and the row of "Pronto" stays whole.
TEST(ProbeWelcomeView, FitsAShortScreenWithTheButtonRowInView) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* view = new ProbeWelcomeView({}, &window);
    layout->addWidget(view);
    ProbeViewState s = firstRun();
    s.isInApplications = false;
    s.serverState = ProbeAppServerState::failed("A porta 47474 já está em uso", "Outro programa já usa a porta 47474.");
    s.addresses = {test::wiredInterface(), test::wifiInterface()};
    view->apply(s);
    window.show();
    QCoreApplication::processEvents();
    const int natural = view->naturalHeight();
    ASSERT_GT(natural, 560);
    view->setAvailableHeight(540);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_LE(window.height(), 540);
    const QRect row(view->buttonRow()->mapTo(&window, QPoint(0, 0)), view->buttonRow()->size());
    EXPECT_TRUE(window.rect().contains(row)) << "the button row is cut";
    EXPECT_TRUE(view->doneButton()->isVisible());
    EXPECT_GT(view->scrollArea()->verticalScrollBar()->maximum(), 0) << "the steps do not scroll";
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(window, appearance);
        for (int settle = 0; settle < 3; ++settle) QCoreApplication::processEvents();
        test::saveScreenshot(window.grab().toImage(), QStringLiteral("ProbeMenuBar"),
                             QStringLiteral("welcome-short-screen"), appearance);
    }
    // Room enough: nothing scrolls and the window takes its natural height.
    view->setAvailableHeight(0);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(window.height(), view->naturalHeight());
}

// Keyboard only: no control has the keys at first, Tab starts at the first
// control in reading order and goes on in that order, and space works the
// control it is on; each control shows a focus ring while it has the keyboard.
TEST(ProbeWelcomeView, AKeyboardWalkFromTheFirstStep) {
    std::vector<bool> loginItem;
    ProbeViewActions actions;
    actions.setLoginItem = [&](bool on) { loginItem.push_back(on); };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // as the application's window
    auto* view = new ProbeWelcomeView(actions, &window);
    layout->addWidget(view);
    ProbeViewState s = firstRun();
    s.isInApplications = false;
    s.addresses = {test::wiredInterface()};
    view->apply(s);
    Theme::apply(window, Appearance::light);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    std::vector<QWidget*> order;
    for (QWidget* w : ReadingOrder::focusable(*view))
        if (w->isVisibleTo(view) && w->isEnabled()) order.push_back(w);
    ASSERT_GE(order.size(), 7u);
    EXPECT_EQ(order[0], view->localNetworkPrimaryButton());
    EXPECT_EQ(order[1], view->localNetworkSecondaryButton());
    EXPECT_EQ(order[2], view->verifyFirewallButton());
    EXPECT_EQ(order[3], view->openFirewallButton());
    EXPECT_EQ(order[4], view->loginSwitch());
    EXPECT_EQ(order[order.size() - 2], view->logButton());
    EXPECT_EQ(order.back(), view->doneButton());
    ASSERT_EQ(QApplication::focusWidget(), view) << "a control has the keys before the user pressed any";

    const auto press = pressKey;
    for (std::size_t i = 0; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "Tab number " << i;
        if (order[i] != view->verifyFirewallButton() && order[i] != view->loginSwitch()) continue;
        const QString name = order[i] == view->loginSwitch() ? QStringLiteral("welcome-focus-switch")
                                                             : QStringLiteral("welcome-focus-button");
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            Theme::apply(window, appearance);
            for (int settle = 0; settle < 3; ++settle) QCoreApplication::processEvents();
            test::saveScreenshot(view->stepCard(order[i] == view->loginSwitch() ? 3 : 2)->grab().toImage(),
                                 QStringLiteral("ProbeMenuBar"), name, appearance);
        }
    }
    view->loginSwitch()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(loginItem, std::vector<bool>{true});
}

}  // namespace
}  // namespace kestrava
