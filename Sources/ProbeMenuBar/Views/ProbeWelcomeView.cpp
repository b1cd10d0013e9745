#include "ProbeMenuBar/Views/ProbeWelcomeView.hpp"

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "DesignSystem/Typography.hpp"
#include "ProbeMenuBar/Views/AddressRow.hpp"
#include "ProbeMenuBar/Views/CommandList.hpp"
#include "ProbeMenuBar/Views/FocusAnchor.hpp"
#include "ProbeMenuBar/Views/MenuSectionLabel.hpp"
#include "ProbeMenuBar/Views/OpenFailureNotice.hpp"
#include "ProbeMenuBar/Views/PanelButton.hpp"
#include "ProbeMenuBar/Views/ProbeAppIcon.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

namespace kestrava {
using detail::LayoutSweep;

namespace {

using Value = LocalNetworkState::Value;
using Verdict = FirewallStatus::Verdict;

TextLabel* paragraph(const QString& text, TextStyle style, TextLabel::Tone tone, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(Typography::font(style));
    label->setTone(tone);
    label->setMaxLines(0);
    return label;
}

// The step number in a faint accent circle.
class StepNumber : public QWidget {
public:
    StepNumber(int number, QWidget* parent) : QWidget(parent), text_(QString::number(number)) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::accent(palette());
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(accent, 0.15));
        p.drawEllipse(QRectF(rect()));
        p.setPen(Theme::readable(accent, palette(), 4.5, 0.15));
        p.setFont(Typography::font(TextStyle::callout, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

}  // namespace

ProbeWelcomeView::Badge ProbeWelcomeView::localNetworkBadge(const ProbeViewState& state) {
    const Value value = state.localNetwork.value;
    if (state.isCheckingLocalNetwork && value != Value::granted)
        return {CheckBadge::State::checking, QStringLiteral("Verificando…")};
    switch (value) {
    case Value::granted:
        // An address alone is not the step: the probe must answer on it.
        if (state.serverState.isFailed()) return {CheckBadge::State::problem, QStringLiteral("Sem resposta")};
        return {CheckBadge::State::ok, QStringLiteral("Conectada")};
    case Value::denied: return {CheckBadge::State::problem, QStringLiteral("Bloqueada")};
    case Value::waiting: return {CheckBadge::State::pending, QStringLiteral("Sem confirmação")};
    case Value::unknown: break;
    }
    return {CheckBadge::State::problem, QStringLiteral("Sem rede")};
}

QString ProbeWelcomeView::localNetworkMessage(const ProbeViewState& state) {
    if (state.localNetwork.value == Value::granted && state.serverState.isFailed())
        return QStringLiteral(
            "Este computador tem um endereço na rede local, mas o Probe não está atendendo nele: veja o aviso acima e "
            "clique em Tentar de novo.");
    return QString::fromStdString(state.localNetwork.message());
}

ProbeWelcomeView::Badge ProbeWelcomeView::firewallBadge(const ProbeViewState& state) {
    if (state.isCheckingFirewall) return {CheckBadge::State::checking, QStringLiteral("Verificando…")};
    if (!state.firewall) return {CheckBadge::State::pending, QStringLiteral("Não verificado")};
    switch (state.firewall->verdict()) {
    case Verdict::off:
        if (state.firewall->noFirewallTool) return {CheckBadge::State::ok, QStringLiteral("Nenhum firewall")};
        return {CheckBadge::State::ok, QStringLiteral("Desligado")};
    case Verdict::allowed: return {CheckBadge::State::ok, QStringLiteral("Liberado")};
    case Verdict::willAsk: return {CheckBadge::State::pending, QStringLiteral("Vai perguntar")};
    case Verdict::blocked: return {CheckBadge::State::problem, QStringLiteral("Bloqueado")};
    case Verdict::blockAll: return {CheckBadge::State::problem, QStringLiteral("Bloqueia tudo")};
    case Verdict::unknown: break;
    }
    return {CheckBadge::State::pending, QStringLiteral("Não verificado")};
}

QString ProbeWelcomeView::firewallMessage(const ProbeViewState& state) {
    const QString port = QString::number(state.port);
    if (!state.firewall)
        return QStringLiteral("Se o Firewall estiver ativo, libere a porta ") + port +
               QStringLiteral(" em TCP e UDP para as conexões de entrada do Kestrava.");
    QString text = QString::fromStdString(state.firewall->message());
    // An unread firewall's message already leads to the commands.
    const auto verdict = state.firewall->verdict();
    if (!FirewallStatus::isOK(verdict) && verdict != Verdict::unknown)
        text += QLatin1Char(' ') + QString::fromStdString(FirewallStatus::allowPortAdvice(state.port));
    if (state.firewall->stealthMode == true)
        text += QStringLiteral(
            " O modo furtivo está ligado: este computador não responde a ping, mas os testes do Probe funcionam.");
    return text;
}

ProbeWelcomeView::Badge ProbeWelcomeView::loginBadge(LoginItemState loginItem) {
    switch (loginItem.value()) {
    case LoginItemState::enabled: return {CheckBadge::State::ok, QStringLiteral("Ligado")};
    case LoginItemState::disabled: return {CheckBadge::State::pending, QStringLiteral("Desligado")};
    case LoginItemState::requiresApproval: return {CheckBadge::State::pending, QStringLiteral("Falta aprovar")};
    case LoginItemState::unavailable: return {CheckBadge::State::problem, QStringLiteral("Indisponível")};
    }
    return {CheckBadge::State::pending, QStringLiteral("Desligado")};
}

QString ProbeWelcomeView::loginMessage(const ProbeViewState& state) {
    if (state.loginItemError) return QString::fromStdString(*state.loginItemError);
    if (auto detail = state.loginItem.detail()) return QString::fromStdString(*detail);
    return QStringLiteral(
        "O Probe fica disponível na área de notificação do painel sempre que você entrar neste computador.");
}

QString ProbeWelcomeView::lastCheckText(const std::optional<std::chrono::system_clock::time_point>& at) {
    if (!at) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at->time_since_epoch()).count();
    return QStringLiteral("Verificado às ") +
           QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm:ss"));
}

QString ProbeWelcomeView::firewallStepTitle() { return QStringLiteral("Firewall do sistema"); }
QString ProbeWelcomeView::installTitle() { return QStringLiteral("Instale o Kestrava Probe"); }
QString ProbeWelcomeView::installMessage() {
    return QStringLiteral(
        "O Kestrava Probe está rodando fora de uma instalação (da pasta de compilação, por exemplo). "
        "Instale-o em /usr ou /opt e abra de novo.");
}
QString ProbeWelcomeView::installActionTitle() { return QStringLiteral("Mostrar na pasta"); }
QString ProbeWelcomeView::loginItemsButtonTitle() { return QStringLiteral("Abrir Aplicativos de inicialização"); }

QWidget* ProbeWelcomeView::makeStep(int number, const QString& title, const char* symbol, QWidget* controls,
                                    QWidget* extra) {
    auto* card = new SurfaceBox(SurfaceBox::Kind::card, 12, content_);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12 + Surfaces::shadowMargin);
    row->setSpacing(12);
    row->addWidget(new StepNumber(number, card), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* mark = new SymbolView(symbol, Typography::pointSize(TextStyle::headline) + 3, card);
    mark->setColor(Theme::accent(palette()));
    auto* name = new TextLabel(title, card);
    name->setLabelFont(Typography::font(TextStyle::headline));
    titleRow->addWidget(mark, 0, Qt::AlignVCenter);
    titleRow->addWidget(name, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    auto* badge = new CheckBadge(CheckBadge::State::pending, {}, card);
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    auto* message = paragraph({}, TextStyle::callout, TextLabel::Tone::secondary, card);
    column->addWidget(message);
    if (extra) {
        extra->setParent(card);
        column->addWidget(extra);
    }
    controls->setParent(card);
    column->addWidget(controls);
    row->addLayout(column, 1);
    card->setAccessibleName(QStringLiteral("Passo ") + QString::number(number) + QStringLiteral(": ") + title);
    badges_[number - 1] = badge;
    messages_[number - 1] = message;
    cards_[number - 1] = card;
    return card;
}

ProbeWelcomeView::ProbeWelcomeView(ProbeViewActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setFixedWidth(contentWidth);
    // The steps scroll on a small screen; the row of "Pronto" stays in view.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll_);
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(24, 24, 24, 8);
    stack_->setSpacing(16);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_, 1);
    bar_ = new QWidget(this);
    outer->addWidget(bar_);
    // Return goes to the focused button first; the view itself holds the
    // keys while no control has them.
    setFocusPolicy(Qt::ClickFocus);
    focus_ = new FocusAnchor(*this);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = new QLabel(content_);
    icon->setFixedSize(64, 64);
    icon->setPixmap(ProbeAppIcon::pixmap(64));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* greeting = new QVBoxLayout;
    greeting->setSpacing(4);
    auto* title = new TextLabel(QStringLiteral("Bem-vindo ao Kestrava Probe"), content_);
    title->setLabelFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    greeting->addWidget(title);
    greeting->addWidget(paragraph(
        QStringLiteral(
            "Este computador vira um servidor de testes: o app Kestrava, em outro computador, mede contra ele a velocidade "
            "TCP, a latência, o jitter e a perda de pacotes da rede local. Três passos deixam tudo liberado."),
        TextStyle::callout, TextLabel::Tone::secondary, content_));
    header->addLayout(greeting, 1);
    stack_->addLayout(header);

    serverSlot_ = new QWidget(content_);
    auto* serverLayout = new QVBoxLayout(serverSlot_);
    serverLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(serverSlot_);

    openFailure_ = new OpenFailureNotice(
        [this] {
            if (actions_.dismissOpenFailure) actions_.dismissOpenFailure();
        },
        content_);
    stack_->addWidget(openFailure_);

    auto controlsRow = [this] {
        auto* controls = new QWidget(content_);
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        return controls;
    };

    // Step 1: Local Network.
    QWidget* ln = controlsRow();
    lnPrimary_ = PanelButton::make({}, nullptr, PanelButton::Style::prominent, ln);
    lnSecondary_ = PanelButton::make({}, nullptr, PanelButton::Style::bordered, ln);
    ln->layout()->addWidget(lnPrimary_);
    ln->layout()->addWidget(lnSecondary_);
    static_cast<QHBoxLayout*>(ln->layout())->addStretch(1);
    QObject::connect(lnPrimary_, &QPushButton::clicked, this, [this] {
        if (actions_.verifyLocalNetwork) actions_.verifyLocalNetwork();
    });
    QObject::connect(lnSecondary_, &QPushButton::clicked, this, [this] {
        if (actions_.openNetworkSettings) actions_.openNetworkSettings();
    });
    stack_->addWidget(makeStep(1, QStringLiteral("Rede Local"), "network", ln));

    // Step 2: the firewall.
    QWidget* fw = controlsRow();
    verifyFirewall_ =
        PanelButton::make(QStringLiteral("Verificar Firewall"), nullptr, PanelButton::Style::prominent, fw);
    openFirewall_ = PanelButton::make(QStringLiteral("Abrir Firewall"), nullptr, PanelButton::Style::bordered, fw);
    fw->layout()->addWidget(verifyFirewall_);
    fw->layout()->addWidget(openFirewall_);
    lastFirewallCheck_ = paragraph({}, TextStyle::caption, TextLabel::Tone::secondary, fw);
    fw->layout()->addWidget(lastFirewallCheck_);
    static_cast<QHBoxLayout*>(fw->layout())->addStretch(1);
    firewallCommands_ = new CommandList(content_);
    QObject::connect(verifyFirewall_, &QPushButton::clicked, this, [this] {
        if (actions_.verifyFirewall) actions_.verifyFirewall();
    });
    QObject::connect(openFirewall_, &QPushButton::clicked, this, [this] {
        if (actions_.openFirewallSettings) actions_.openFirewallSettings();
    });
    stack_->addWidget(makeStep(2, firewallStepTitle(), "flame", fw, firewallCommands_));

    // Step 3: opening at login.
    QWidget* login = controlsRow();
    loginSwitch_ = new ToggleSwitch(QStringLiteral("Abrir ao iniciar sessão"), login);
    auto* switchLabel = new TextLabel(QStringLiteral("Abrir ao iniciar sessão"), login);
    switchLabel->setLabelFont(Typography::font(TextStyle::callout));
    loginItems_ = PanelButton::make(loginItemsButtonTitle(), nullptr, PanelButton::Style::bordered, login);
    login->layout()->addWidget(loginSwitch_);
    login->layout()->addWidget(switchLabel);
    login->layout()->addWidget(loginItems_);
    static_cast<QHBoxLayout*>(login->layout())->addStretch(1);
    QObject::connect(loginSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (actions_.setLoginItem) actions_.setLoginItem(on);
        loginSwitch_->setChecked(state_.loginItem.isOn());  // follows what the model reports
    });
    QObject::connect(loginItems_, &QPushButton::clicked, this, [this] {
        if (actions_.openLoginItemsSettings) actions_.openLoginItemsSettings();
    });
    stack_->addWidget(makeStep(3, QStringLiteral("Abrir ao iniciar sessão (opcional)"), "power", login));

    installNotice_ = new InlineNotice(
        InlineNotice::Kind::warning, installTitle(), installMessage(), installActionTitle(),
        [this] {
            if (actions_.revealInstallation) actions_.revealInstallation();
        },
        content_);
    stack_->addWidget(installNotice_);

    addresses_ = new QWidget(content_);
    auto* addressLayout = new QVBoxLayout(addresses_);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->setSpacing(8);
    stack_->addWidget(addresses_);

    auto* bottom = new QHBoxLayout(bar_);
    bottom->setContentsMargins(24, 12, 24, 24);
    log_ = PanelButton::make(QStringLiteral("Abrir registro"), nullptr, PanelButton::Style::link, bar_);
    QObject::connect(log_, &QPushButton::clicked, this, [this] {
        if (actions_.openLog) actions_.openLog();
    });
    done_ = PanelButton::make(QStringLiteral("Pronto"), nullptr, PanelButton::Style::prominent, bar_);
    done_->setFont(Typography::font(TextStyle::body));
    done_->setMinimumHeight(30);
    QObject::connect(done_, &QPushButton::clicked, this, [this] { finish(); });
    bottom->addWidget(log_);
    bottom->addStretch(1);
    bottom->addWidget(done_);

    apply(ProbeViewState{});
}

void ProbeWelcomeView::apply(const ProbeViewState& state) {
    focus_->beginRedraw();
    const ProbeViewState old = std::exchange(state_, state);
    const bool first = !drawn_;
    drawn_ = true;

    if (first || old.serverState != state.serverState) showServerNotice();
    openFailure_->present(state.openFailure, state.openFailureCommands);

    // Step 1.
    Badge ln = localNetworkBadge(state);
    badges_[0]->set(ln.state, ln.text);
    messages_[0]->setText(localNetworkMessage(state));
    const Value value = state.localNetwork.value;
    // Checking again shows its badge and leaves a line in the log; with no
    // local network, the network settings are where to get one.
    lnPrimary_->setVisible(value != Value::granted);
    lnPrimary_->setText(QStringLiteral("Verificar de novo"));
    lnPrimary_->setEnabled(!state.isCheckingLocalNetwork);
    lnSecondary_->setVisible(value == Value::unknown || value == Value::waiting);
    lnSecondary_->setText(QStringLiteral("Abrir configurações de rede"));
    lnPrimary_->parentWidget()->setVisible(value != Value::granted);

    // Step 2.
    Badge fw = firewallBadge(state);
    badges_[1]->set(fw.state, fw.text);
    messages_[1]->setText(firewallMessage(state));
    firewallCommands_->setCommands(state.firewall ? state.firewall->commands(state.port) : std::vector<std::string>{});
    lastFirewallCheck_->setText(lastCheckText(state.lastFirewallCheck));
    lastFirewallCheck_->setVisible(state.lastFirewallCheck.has_value());
    verifyFirewall_->setEnabled(!state.isCheckingFirewall);
    openFirewall_->setVisible(!state.firewall || !FirewallStatus::isOK(state.firewall->verdict()));

    // Step 3.
    Badge login = loginBadge(state.loginItem);
    badges_[2]->set(login.state, login.text);
    messages_[2]->setText(loginMessage(state));
    loginSwitch_->setChecked(state.loginItem.isOn());
    loginItems_->setVisible(state.loginItem == LoginItemState::requiresApproval);

    // The model words the installation notice for where this copy runs from.
    installNotice_->setVisible(!state.isInApplications);
    for (const ProbeAppIssue& issue : state.issues)
        if (issue.id == "install") {
            installNotice_->titleLabel()->setText(QString::fromStdString(issue.title));
            if (installNotice_->messageLabel())
                installNotice_->messageLabel()->setText(QString::fromStdString(issue.message));
        }

    if (first || old.addresses != state.addresses || old.port != state.port ||
        old.serverState.isFailed() != state.serverState.isFailed())
        showAddresses();
    ReadingOrder::apply(*this);
    focus_->endRedraw();
}

void ProbeWelcomeView::setAvailableHeight(int height) {
    if (height == availableHeight_) return;
    availableHeight_ = height;
    updateGeometry();
}

int ProbeWelcomeView::naturalHeight() const {
    const int steps =
        content_->hasHeightForWidth() ? content_->heightForWidth(contentWidth) : content_->sizeHint().height();
    return steps + bar_->sizeHint().height();
}

QSize ProbeWelcomeView::sizeHint() const {
    const int natural = naturalHeight();
    return {contentWidth, availableHeight_ > 0 ? std::min(natural, availableHeight_) : natural};
}

QSize ProbeWelcomeView::minimumSizeHint() const { return {contentWidth, bar_->sizeHint().height() + 120}; }

bool ProbeWelcomeView::eventFilter(QObject* watched, QEvent* event) {
    // The steps grew or shrank: the window follows, up to the screen.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void ProbeWelcomeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QWidget::keyPressEvent(event);
    // A focused push button takes Return; anywhere else it is "Pronto".
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (button && isAncestorOf(button) && !button->isCheckable() && button->isEnabled() && button->isVisible())
        button->click();
    else
        done_->click();
    event->accept();
}

void ProbeWelcomeView::showServerNotice() {
    LayoutSweep::retire(std::exchange(serverNotice_, nullptr));
    if (state_.serverState.isFailed()) {
        serverNotice_ = new InlineNotice(
            InlineNotice::Kind::error, QString::fromStdString(state_.serverState.title),
            QString::fromStdString(state_.serverState.message), QStringLiteral("Tentar de novo"),
            [this] {
                if (actions_.retryServer) actions_.retryServer();
            },
            serverSlot_);
        serverSlot_->layout()->addWidget(serverNotice_);
    }
    serverSlot_->setVisible(serverNotice_ != nullptr);
}

void ProbeWelcomeView::showAddresses() {
    QLayout* layout = addresses_->layout();
    LayoutSweep::clear(layout);
    // While the server is down nothing answers on these addresses.
    if (state_.serverState.isFailed())
        layout->addWidget(new MenuSectionLabel(QStringLiteral("Endereços deste computador"),
                                               QStringLiteral("o Probe não está atendendo"), addresses_));
    else
        layout->addWidget(new MenuSectionLabel(
            QStringLiteral("No Kestrava, teste contra"),
            QStringLiteral("porta ") + QString::number(state_.port) + QStringLiteral(", TCP e UDP"), addresses_));
    if (state_.addresses.empty()) {
        layout->addWidget(paragraph(QStringLiteral("Sem endereço IPv4 agora: conecte este computador a uma rede."),
                                    TextStyle::callout, TextLabel::Tone::secondary, addresses_));
        return;
    }
    for (const auto& item : state_.addresses) layout->addWidget(new AddressRow(item, state_.port, addresses_));
}

void ProbeWelcomeView::finish() {
    if (actions_.completeWelcome) actions_.completeWelcome();
    if (actions_.dismissWelcome) actions_.dismissWelcome();
}

void ProbeWelcomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    // No control has the keys yet: Return is "Pronto", Tab starts at the
    // first control in reading order.
    focus_->reset();
    setFocus(Qt::OtherFocusReason);
    scroll_->verticalScrollBar()->setValue(0);
    if (actions_.menuOpened) actions_.menuOpened();
}

}  // namespace kestrava
