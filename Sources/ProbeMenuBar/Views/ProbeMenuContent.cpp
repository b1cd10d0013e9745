#include "ProbeMenuBar/Views/ProbeMenuContent.hpp"

#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeMenuBar/Views/AddressRow.hpp"
#include "ProbeMenuBar/Views/FocusAnchor.hpp"
#include "ProbeMenuBar/Views/IssueRow.hpp"
#include "ProbeMenuBar/Views/LiveTestCard.hpp"
#include "ProbeMenuBar/Views/LoadTestCard.hpp"
#include "ProbeMenuBar/Views/MenuSectionLabel.hpp"
#include "ProbeMenuBar/Views/OpenFailureNotice.hpp"
#include "ProbeMenuBar/Views/PanelButton.hpp"
#include "ProbeMenuBar/Views/ProbeHeader.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <limits>
#include <utility>

namespace kestrava {
using detail::LayoutSweep;

namespace {

QString integer(std::uint64_t value) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return QString::fromStdString(Fmt::integer(static_cast<std::int64_t>(value > largest ? largest : value)));
}
QString integer(std::int64_t value) { return QString::fromStdString(Fmt::integer(value)); }

QVBoxLayout* sectionLayout(QWidget* section, int spacing) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

TextLabel* textLine(const QString& text, TextStyle style, TextLabel::Tone tone, QWidget* parent,
                    QFont::Weight weight = QFont::Normal) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(Typography::font(style, weight));
    label->setTone(tone);
    label->setMaxLines(0);
    return label;
}

}  // namespace

ProbeMenuContent::RecordMark ProbeMenuContent::recordMark(const ProbeTestRecord& record) {
    if (record.failure) return {"exclamationmark.circle", ProbeTint::attention()};
    switch (record.kind) {
    case ProbeTestKind::tcpUpload:
    case ProbeTestKind::udpUpload: return {"arrow.up.circle.fill", Theme::mark(DS::Metric::upload)};
    case ProbeTestKind::tcpBidir: return {"arrow.up.arrow.down.circle.fill", Theme::mark(DS::Metric::signal)};
    case ProbeTestKind::load: return {"bolt.horizontal.circle.fill", ProbeTint::load()};
    case ProbeTestKind::peer: return {"arrow.triangle.swap", Theme::mark(DS::Metric::signal)};
    case ProbeTestKind::tcpDownload:
    case ProbeTestKind::udpDownload: break;
    }
    return {"arrow.down.circle.fill", Theme::mark(DS::Metric::download)};
}

std::optional<QString> ProbeMenuContent::detail(const ProbeTestRecord& record) {
    QStringList parts;
    if (record.load) {
        parts << integer(record.load->accepted) + QStringLiteral(" aceitas");
        if (record.load->rejected != 0) parts << integer(record.load->rejected) + QStringLiteral(" recusadas");
        if (record.load->requests != 0) parts << integer(record.load->requests) + QStringLiteral(" respostas");
    }
    if (record.retransmitPackets && probeSends(record.kind)) {
        parts << (*record.retransmitPackets == 1
                      ? QStringLiteral("1 retransmissão")
                      : integer(*record.retransmitPackets) + QStringLiteral(" retransmissões"));
    }
    if (record.cpuAvg)
        parts << QStringLiteral("CPU do computador ") + QString::fromStdString(Fmt::percent(*record.cpuAvg, 0));
    if (record.kind == ProbeTestKind::udpUpload && record.udpReceived && record.udpSent)
        parts << integer(*record.udpReceived) + QStringLiteral(" de ") + integer(*record.udpSent) +
                     QStringLiteral(" pacotes");
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString ProbeMenuContent::okDetail(const ProbeViewState& state) {
    QStringList parts;
    if (state.localNetwork.value == LocalNetworkState::Value::granted) parts << QStringLiteral("Rede local conectada");
    if (state.firewall) {
        const FirewallStatus& f = *state.firewall;
        if (f.noFirewallTool)
            parts << QStringLiteral("Nenhum firewall encontrado");
        else if (f.global == FirewallStatus::Global::off)
            parts << QStringLiteral("Firewall desligado");
        else if (f.global == FirewallStatus::Global::on && f.blockAll != true &&
                 f.app == FirewallStatus::AppRule::allowed)
            parts << QStringLiteral("Firewall liberado");
    }
    if (parts.isEmpty())
        parts << QStringLiteral("Porta ") + QString::number(state.port) + QStringLiteral(" aberta em TCP e UDP");
    return parts.join(QStringLiteral(" · "));
}

QString ProbeMenuContent::withoutOrphan(QString text) {
    const qsizetype last = text.lastIndexOf(QLatin1Char(' '));
    if (last > 0) text[last] = QChar(0x00A0);
    return text;
}

QString ProbeMenuContent::lastRoundTitle(std::size_t count) {
    return count == 1 ? QStringLiteral("Último teste") : QStringLiteral("Últimos testes");
}

QString ProbeMenuContent::lastRoundTrailing(const ProbeTestRecord& newest, std::chrono::system_clock::time_point now) {
    return QString::fromStdString(newest.peer) + QStringLiteral(" · ") +
           QString::fromStdString(Fmt::relative(newest.date, now));
}

QString ProbeMenuContent::logHelpText() {
    QString path = QString::fromStdString(ProbeLogger::defaultURL().string());
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QStringLiteral("/") && path.startsWith(home + QLatin1Char('/')))
        path = QStringLiteral("~") + path.mid(home.size());
    return QStringLiteral("Abre o registro (") + path + QStringLiteral(") no editor de texto");
}

ProbeMenuContent::ProbeMenuContent(ProbeViewActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setFixedWidth(panelWidth);
    focus_ = new FocusAnchor(*this);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(14, 14, 14, 14);
    stack_->setSpacing(12);

    header_ = new ProbeHeader(this);
    stack_->addWidget(header_);

    openFailure_ = new OpenFailureNotice(
        [this] {
            if (actions_.dismissOpenFailure) actions_.dismissOpenFailure();
        },
        this);
    stack_->addWidget(openFailure_);

    cardSlot_ = new QWidget(this);
    sectionLayout(cardSlot_, 0);
    stack_->addWidget(cardSlot_);

    addresses_ = new QWidget(this);
    sectionLayout(addresses_, 8);
    stack_->addWidget(addresses_);

    lastRound_ = new QWidget(this);
    sectionLayout(lastRound_, 5);
    stack_->addWidget(lastRound_);

    permissions_ = new QWidget(this);
    sectionLayout(permissions_, 8);
    stack_->addWidget(permissions_);

    // Login item.
    auto* login = new QWidget(this);
    login->setToolTip(QStringLiteral("Abre o Kestrava Probe sozinho quando você entra neste computador"));
    auto* loginRow = new QHBoxLayout(login);
    loginRow->setContentsMargins(0, 0, 0, 0);
    loginRow->setSpacing(8);
    auto* loginTexts = new QVBoxLayout;
    loginTexts->setSpacing(1);
    loginTexts->addWidget(
        textLine(QStringLiteral("Abrir ao iniciar sessão"), TextStyle::callout, TextLabel::Tone::primary, login));
    loginDetail_ = textLine({}, TextStyle::caption, TextLabel::Tone::secondary, login);
    loginTexts->addWidget(loginDetail_);
    loginRow->addLayout(loginTexts, 1);
    loginRow->addSpacing(8);
    loginSwitch_ = new ToggleSwitch(QStringLiteral("Abrir ao iniciar sessão"), login);
    QObject::connect(loginSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (actions_.setLoginItem) actions_.setLoginItem(on);
        loginSwitch_->setChecked(state_.loginItem.isOn());  // follows what the model reports
    });
    loginRow->addWidget(loginSwitch_, 0, Qt::AlignVCenter);
    stack_->addWidget(login);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("color: rgba(128,128,128,60); background: rgba(128,128,128,60); border: none;"));
    stack_->addWidget(divider);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    welcomeButton_ = PanelButton::make(QStringLiteral("Liberações…"), "checklist", PanelButton::Style::bordered, this);
    welcomeButton_->setToolTip(
        QStringLiteral("Abre o assistente com os passos de Rede Local, Firewall e abertura automática"));
    QObject::connect(welcomeButton_, &QPushButton::clicked, this, [this] {
        if (actions_.openWelcome) actions_.openWelcome();
    });
    logButton_ =
        PanelButton::make(QStringLiteral("Registro"), "doc.text.magnifyingglass", PanelButton::Style::bordered, this);
    logButton_->setToolTip(logHelpText());
    QObject::connect(logButton_, &QPushButton::clicked, this, [this] {
        if (actions_.openLog) actions_.openLog();
    });
    aboutButton_ = PanelButton::make({}, "info.circle", PanelButton::Style::bordered, this);
    aboutButton_->setToolTip(QStringLiteral("Sobre o Kestrava Probe"));
    aboutButton_->setAccessibleName(QStringLiteral("Sobre o Kestrava Probe"));
    QObject::connect(aboutButton_, &QPushButton::clicked, this, [this] {
        if (actions_.showAbout) actions_.showAbout();
    });
    quitButton_ = PanelButton::make(QStringLiteral("Sair"), nullptr, PanelButton::Style::bordered, this);
    quitButton_->setToolTip(QStringLiteral("Fecha o Kestrava Probe (os testes deixam de ser atendidos)"));
    quitButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quitButton_, &QPushButton::clicked, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    footer->addWidget(welcomeButton_);
    footer->addWidget(logButton_);
    footer->addStretch(1);
    footer->addWidget(aboutButton_);
    footer->addWidget(quitButton_);
    stack_->addLayout(footer);

    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(liveCardHold);
    QObject::connect(&holdTimer_, &QTimer::timeout, this, [this] {
        focus_->beginRedraw();
        holdingLive_ = false;
        lastBeforeLive_ = state_.status.last;
        LayoutSweep::retire(std::exchange(liveCard_, nullptr));
        cardSlot_->setVisible(loadCard_ != nullptr);
        showLastRound();
        ReadingOrder::apply(*this);
        focus_->endRedraw();
    });

    ProbeViewState first;
    state_ = first;
    state_.port = 0;  // differs from the first state, so every section is drawn
    apply(first);
}

std::chrono::system_clock::time_point ProbeMenuContent::now() const {
    return now_ ? now_() : std::chrono::system_clock::now();
}

void ProbeMenuContent::apply(const ProbeViewState& state) {
    focus_->beginRedraw();
    const ProbeViewState old = std::exchange(state_, state);
    const bool first = !shownOnce_;
    shownOnce_ = true;
    header_->apply(state);
    openFailure_->present(state.openFailure, state.openFailureCommands);
    const bool wasHolding = holdingLive_;
    showCard();
    if (first || old.addresses != state.addresses || old.port != state.port ||
        old.host.has_value() != state.host.has_value() || old.serverState.isFailed() != state.serverState.isFailed())
        showAddresses();
    if (first || old.isBusy != state.isBusy || old.status.recent != state.status.recent ||
        old.status.last != state.status.last || wasHolding != holdingLive_)
        showLastRound();
    if (first || old.issues != state.issues || old.localNetwork != state.localNetwork ||
        old.firewall != state.firewall || old.port != state.port)
        showPermissions();
    showLoginItem();
    ReadingOrder::apply(*this);
    focus_->endRedraw();
}

void ProbeMenuContent::keyPressEvent(QKeyEvent* event) {
    // Return presses the focused button, as space does (a switch keeps to space).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button && isAncestorOf(button) && !button->isCheckable() && button->isEnabled()) {
            button->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ProbeMenuContent::showCard() {
    QLayout* layout = cardSlot_->layout();
    if (state_.status.load) {
        LayoutSweep::retire(std::exchange(liveCard_, nullptr));
        if (loadCard_) {
            loadCard_->setLoad(*state_.status.load);
        } else {
            loadCard_ = new LoadTestCard(
                *state_.status.load,
                [this] {
                    if (actions_.stopLoad) actions_.stopLoad();
                },
                cardSlot_);
            layout->addWidget(loadCard_);
        }
    } else if (state_.status.live) {
        LayoutSweep::retire(std::exchange(loadCard_, nullptr));
        holdingLive_ = false;
        holdTimer_.stop();
        if (liveCard_) {
            liveCard_->setLive(*state_.status.live);
        } else {
            liveCard_ = new LiveTestCard(*state_.status.live, cardSlot_);
            layout->addWidget(liveCard_);
            lastBeforeLive_ = state_.status.last;
        }
    } else if (liveCard_ && state_.status.last == lastBeforeLive_ && !holdTimer_.isActive() && !holdingLive_) {
        // The test ended and its record is still on its way: the card stays
        // until the row replaces it (or a moment has passed).
        holdingLive_ = true;
        holdTimer_.start();
    } else if (!liveCard_ || !holdingLive_ || state_.status.last != lastBeforeLive_) {
        holdingLive_ = false;
        holdTimer_.stop();
        LayoutSweep::retire(std::exchange(liveCard_, nullptr));
        LayoutSweep::retire(std::exchange(loadCard_, nullptr));
    }
    cardSlot_->setVisible(liveCard_ || loadCard_);
}

void ProbeMenuContent::showAddresses() {
    QLayout* layout = addresses_->layout();
    LayoutSweep::clear(layout);
    layout->addWidget(new MenuSectionLabel(QStringLiteral("Endereços deste computador"),
                                           state_.serverState.isFailed() ? QStringLiteral("o Probe não está atendendo")
                                                                         : QStringLiteral("use no Kestrava"),
                                           addresses_));
    if (!state_.addresses.empty()) {
        for (const auto& item : state_.addresses) layout->addWidget(new AddressRow(item, state_.port, addresses_));
    } else {
        layout->addWidget(textLine(
            state_.host ? QStringLiteral("Sem endereço IPv4: conecte este computador a uma rede (cabo ou Wi-Fi).")
                        : QStringLiteral("Lendo as interfaces…"),
            TextStyle::callout, TextLabel::Tone::secondary, addresses_));
    }
}

void ProbeMenuContent::showLastRound() {
    QLayout* layout = lastRound_->layout();
    LayoutSweep::clear(layout);
    const std::vector<ProbeTestRecord> round = state_.status.lastRound();
    const bool visible = !state_.isBusy && !holdingLive_ && !round.empty();
    if (!visible) {
        lastRound_->setVisible(false);
        return;
    }
    // Shown once its rows are in: rows added to a shown section appear a
    // pass later, and the panel would shrink for that moment as the live
    // card leaves.
    lastRound_->setVisible(false);
    layout->addWidget(
        new MenuSectionLabel(lastRoundTitle(round.size()), lastRoundTrailing(round.back(), now()), lastRound_));
    QStringList spoken;
    for (const ProbeTestRecord& record : round) {
        auto* row = new QWidget(lastRound_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const RecordMark mark = recordMark(record);
        auto* symbol = new SymbolView(mark.symbol, Typography::pointSize(TextStyle::callout) + 3, row);
        symbol->setColor(mark.color);
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        const QString summary = QString::fromStdString(record.summary());
        texts->addWidget(textLine(withoutOrphan(summary), TextStyle::callout, TextLabel::Tone::primary, row));
        spoken << summary;
        if (auto secondary = detail(record)) {
            texts->addWidget(textLine(*secondary, TextStyle::caption, TextLabel::Tone::secondary, row));
            spoken << *secondary;
        }
        line->addLayout(texts, 1);
        layout->addWidget(row);
    }
    lastRound_->setAccessibleName(lastRoundTitle(round.size()) + QStringLiteral(": ") +
                                  spoken.join(QStringLiteral("; ")));
    lastRound_->setVisible(true);
}

void ProbeMenuContent::showPermissions() {
    QLayout* layout = permissions_->layout();
    LayoutSweep::clear(layout);
    layout->addWidget(new MenuSectionLabel(QStringLiteral("Liberações"), std::nullopt, permissions_));
    if (!state_.issues.empty()) {
        for (const ProbeAppIssue& issue : state_.issues)
            layout->addWidget(new IssueRow(
                issue,
                [this](ProbeAppIssue::Action action) {
                    if (actions_.perform) actions_.perform(action);
                },
                permissions_));
        return;
    }
    auto* ok = new QWidget(permissions_);
    auto* row = new QHBoxLayout(ok);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* seal = new SymbolView("checkmark.seal.fill", Typography::pointSize(TextStyle::title3) + 3, ok);
    seal->setColor(ProbeTint::ready());
    row->addWidget(seal, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(
        textLine(QStringLiteral("Tudo liberado"), TextStyle::callout, TextLabel::Tone::primary, ok, QFont::DemiBold));
    const QString detailText = okDetail(state_);
    texts->addWidget(textLine(detailText, TextStyle::caption, TextLabel::Tone::secondary, ok));
    row->addLayout(texts, 1);
    ok->setAccessibleName(QStringLiteral("Tudo liberado: ") + detailText);
    layout->addWidget(ok);
}

void ProbeMenuContent::showLoginItem() {
    if (state_.loginItemError) {
        loginDetail_->setText(QString::fromStdString(*state_.loginItemError));
        loginDetail_->setQuality(Quality::critical);
        loginDetail_->setVisible(true);
    } else if (auto detailText = state_.loginItem.detail()) {
        loginDetail_->setText(QString::fromStdString(*detailText));
        loginDetail_->setColor(std::nullopt);
        loginDetail_->setVisible(true);
    } else {
        loginDetail_->setText({});
        loginDetail_->setVisible(false);
    }
    loginSwitch_->setChecked(state_.loginItem.isOn());
}

void ProbeMenuContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        showLastRound();  // the series' age moves on while the panel is closed
        ReadingOrder::apply(*this);
        focus_->reset();
        focus_->focusFirst();
        if (actions_.menuOpened) actions_.menuOpened();
    }
}

}  // namespace kestrava
