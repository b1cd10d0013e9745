#include "SpeedTest/Load/Views/Screen/LoadExpertPanel.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Card.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/LoadSettings/LoadStreamDirectionTexts.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadLevelControl.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"
#include "SpeedTest/Load/Views/Screen/LoadOptionMenu.hpp"
#include "SpeedTest/Load/Views/Screen/LoadPanelRow.hpp"
#include "SpeedTest/Load/Views/Screen/LoadSegmentedChoice.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadBackgroundTexts.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadExpertTexts.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadPanelLocks.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRampStopTexts.hpp"

namespace kestrava {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

TextLabel* caption(QWidget* parent) {
    auto* label = new TextLabel({}, parent);
    label->setLabelFont(Typography::font(TextStyle::caption));
    label->setTone(TextLabel::Tone::secondary);
    label->setMaxLines(0);
    return label;
}

QVBoxLayout* column(QWidget* box, int spacing) {
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

template <typename T, std::size_t N, typename Text>
std::vector<LoadOptionMenu::Option> options(const std::array<T, N>& values, Text text) {
    std::vector<LoadOptionMenu::Option> out;
    out.reserve(N);
    for (const T v : values) out.emplace_back(text(v), static_cast<double>(v));
    return out;
}

std::vector<LoadOptionMenu::Option> sizeOptions(std::int64_t maximum) {
    std::vector<LoadOptionMenu::Option> out;
    for (const std::int64_t v : LoadExpertTexts::sizeChoices(maximum))
        out.emplace_back(LoadFormat::bytes(v), static_cast<double>(v));
    return out;
}

// A picker's value back into an integer field; every listed value is whole.
std::int64_t whole(double v) { return static_cast<std::int64_t>(std::llround(v)); }

std::vector<std::string> directionTitles() {
    std::vector<std::string> out;
    out.reserve(load::allLoadStreamDirections.size());
    for (const auto d : load::allLoadStreamDirections) out.emplace_back(LoadStreamDirectionTexts::title(d));
    return out;
}

// The line under the traffic rows: the sum symbol and the total.
QWidget* totalLine(TextLabel*& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = new SymbolView("sum", Typography::pointSize(TextStyle::caption), box);
    symbol->setTone(TextLabel::Tone::secondary);
    row->addWidget(symbol, 0, Qt::AlignTop);
    text = caption(box);
    row->addWidget(text, 1);
    return box;
}

void dim(QWidget* content, bool enabled) {
    content->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(content);
        content->setGraphicsEffect(effect);
    }
    effect->setOpacity(LoadPanelLocks::opacity(enabled));
}

}  // namespace

LoadExpertPanel::LoadExpertPanel(LoadTestModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = column(this, 16);
    stack->addWidget(buildFirstCard());
    stack->addWidget(buildRampCard());
    stack->addWidget(buildBackgroundCard());
    stack->addWidget(buildStopCard());
    using P = LoadTestModel::Property;
    watch_ = std::make_unique<LoadModelWatch>(
        model_,
        std::initializer_list<P>{P::settings, P::state, P::rampPaused, P::probeMaxConnections, P::localCapacity},
        [this] { refresh(); });
    refresh();
}

LoadExpertPanel::~LoadExpertPanel() = default;

void LoadExpertPanel::change(const std::function<void(LoadSettings&)>& edit) {
    LoadSettings s = model_.settings();
    edit(s);
    model_.setSettings(s);
}

QWidget* LoadExpertPanel::buildFirstCard() {
    auto* card = new Card(QString("Painel de controle"), std::string("slider.horizontal.3"), 16);
    auto* box = new QWidget(card);
    auto* stack = column(box, 16);

    auto* modeBox = new QWidget(box);
    auto* modeStack = column(modeBox, 8);
    std::vector<std::string> modes;
    modes.reserve(allLoadModeChoices.size());
    for (const auto m : allLoadModeChoices) modes.emplace_back(shortTitle(m));
    mode_ = new LoadSegmentedChoice(
        "Medir", modes,
        [this](int i) {
            change([i](LoadSettings& s) { s.mode = allLoadModeChoices.at(static_cast<std::size_t>(i)); });
            refresh();
        },
        modeBox);
    modeStack->addWidget(mode_);
    modeCaption_ = caption(modeBox);
    modeStack->addWidget(modeCaption_);
    stack->addWidget(modeBox);

    level_ = new LoadLevelControl(model_, box);
    stack->addWidget(level_);
    stack->addWidget(divider(box));

    concurrent_ = new QWidget(box);
    auto* conc = column(concurrent_, 12);
    openRate_ = new LoadOptionMenu("Abrir até",
                                   [this](double v) { change([v](LoadSettings& s) { s.openPerSecond = whole(v); }); });
    openRate_->setOptions(options(LoadSettings::openRateOptions, LoadExpertTexts::openRateItem));
    auto* openRow = new LoadPanelRow("Abrir até", openRate_, concurrent_);
    openRow->setToolTip(
        "Velocidade de abertura até chegar ao alvo (e para repor as que caírem). Muito alto pode "
        "parecer um ataque para o firewall.");
    conc->addWidget(openRow);

    auto* trafficBox = new QWidget(concurrent_);
    auto* trafficStack = column(trafficBox, 8);
    auto* heading = new TextLabel("Cada conexão", trafficBox);
    heading->setLabelFont(Typography::font(TextStyle::subheadline, QFont::Medium));
    heading->setTone(TextLabel::Tone::secondary);
    trafficStack->addWidget(heading);
    std::vector<std::string> traffics;
    traffics.reserve(allLoadTrafficChoices.size());
    for (const auto t : allLoadTrafficChoices) traffics.emplace_back(shortTitle(t));
    traffic_ = new LoadSegmentedChoice(
        "Cada conexão", traffics,
        [this](int i) {
            change([i](LoadSettings& s) { s.traffic = allLoadTrafficChoices.at(static_cast<std::size_t>(i)); });
            refresh();
        },
        trafficBox);
    trafficStack->addWidget(traffic_);
    trafficCaption_ = caption(trafficBox);
    trafficStack->addWidget(trafficCaption_);
    conc->addWidget(trafficBox);

    holdRows_ = new QWidget(concurrent_);
    auto* holdStack = column(holdRows_, 12);
    holdCheck_ = new LoadOptionMenu(
        "Verificar a cada", [this](double v) { change([v](LoadSettings& s) { s.holdCheckSeconds = whole(v); }); });
    holdCheck_->setOptions(options(LoadSettings::holdCheckOptions, LoadExpertTexts::holdCheckItem));
    holdStack->addWidget(new LoadPanelRow("Verificar a cada", holdCheck_, holdRows_));
    conc->addWidget(holdRows_);

    requestRows_ = new QWidget(concurrent_);
    auto* reqStack = column(requestRows_, 12);
    requestRate_ = new LoadOptionMenu("Pedidos por conexão",
                                      [this](double v) { change([v](LoadSettings& s) { s.requestsPerSecond = v; }); });
    requestRate_->setOptions(options(LoadSettings::requestRateOptions, LoadExpertTexts::requestRateItem));
    reqStack->addWidget(new LoadPanelRow("Pedidos por conexão", requestRate_, requestRows_));
    responseSize_ = new LoadOptionMenu(
        "Tamanho", [this](double v) { change([v](LoadSettings& s) { s.responseBytes = whole(v); }); });
    responseSize_->setOptions(sizeOptions(1048576));
    reqStack->addWidget(new LoadPanelRow("Resposta", responseSize_, requestRows_));
    requestSize_ = new LoadOptionMenu(
        "Tamanho", [this](double v) { change([v](LoadSettings& s) { s.requestBytes = whole(v); }); });
    requestSize_->setOptions(sizeOptions(65536));
    reqStack->addWidget(new LoadPanelRow("Pedido", requestSize_, requestRows_));
    requestsTotalRow_ = totalLine(requestsTotal_, requestRows_);
    reqStack->addWidget(requestsTotalRow_);
    conc->addWidget(requestRows_);

    streamRows_ = new QWidget(concurrent_);
    auto* streamStack = column(streamRows_, 12);
    streamDirection_ = new LoadSegmentedChoice("Sentido", directionTitles(), [this](int i) {
        change([i](LoadSettings& s) {
            s.streamDirection = load::allLoadStreamDirections.at(static_cast<std::size_t>(i));
        });
        refresh();
    });
    streamStack->addWidget(new LoadPanelRow("Sentido", streamDirection_, streamRows_));
    streamRate_ = new LoadOptionMenu("Por conexão",
                                     [this](double v) { change([v](LoadSettings& s) { s.streamKbps = whole(v); }); });
    streamRate_->setOptions(options(LoadSettings::streamRateOptions, LoadFormat::kbps));
    streamStack->addWidget(new LoadPanelRow("Por conexão", streamRate_, streamRows_));
    streamStack->addWidget(totalLine(streamTotal_, streamRows_));
    conc->addWidget(streamRows_);
    stack->addWidget(concurrent_);

    churn_ = new QWidget(box);
    auto* churnStack = column(churn_, 12);
    churnSize_ = new LoadOptionMenu(
        "Tamanho", [this](double v) { change([v](LoadSettings& s) { s.churnResponseBytes = whole(v); }); });
    churnSize_->setOptions(sizeOptions(1048576));
    churnStack->addWidget(new LoadPanelRow("Resposta de cada uma", churnSize_, churn_));
    auto* churnCaption = caption(churn_);
    churnCaption->setText(q(LoadExpertTexts::churnCaption));
    churnStack->addWidget(churnCaption);
    stack->addWidget(churn_);

    card->addContent(box);
    return card;
}

QWidget* LoadExpertPanel::buildRampCard() {
    rampSwitch_ = new ToggleSwitch("Rampa automática");
    connect(rampSwitch_, &QAbstractButton::clicked, this,
            [this](bool on) { change([on](LoadSettings& s) { s.rampEnabled = on; }); });
    rampCard_ = new Card(QString("Rampa automática"), std::string("chart.line.uptrend.xyaxis"), 16, rampSwitch_);
    rampContent_ = new QWidget(rampCard_);
    auto* stack = column(rampContent_, 12);
    rampStep_ = new LoadOptionMenu("Subir", [this](double v) {
        change([v](LoadSettings& s) { (s.mode == LoadModeChoice::churn ? s.churnRampStep : s.rampStep) = whole(v); });
    });
    stack->addWidget(new LoadPanelRow("Subir", rampStep_, rampContent_));
    rampInterval_ = new LoadOptionMenu(
        "A cada", [this](double v) { change([v](LoadSettings& s) { s.rampEverySeconds = whole(v); }); });
    rampInterval_->setOptions(options(LoadSettings::rampIntervalOptions, LoadRampStopTexts::intervalItem));
    stack->addWidget(new LoadPanelRow("A cada", rampInterval_, rampContent_));
    rampLimit_ = new LoadOptionMenu("Até", [this](double v) {
        change([v](LoadSettings& s) { (s.mode == LoadModeChoice::churn ? s.churnRampLimit : s.rampLimit) = whole(v); });
    });
    stack->addWidget(new LoadPanelRow("Até", rampLimit_, rampContent_));

    holdRow_ = new QWidget(rampContent_);
    auto* hold = new QHBoxLayout(holdRow_);
    hold->setContentsMargins(0, 0, 0, 0);
    holdButton_ = new QPushButton(holdRow_);
    ButtonStyle::apply(*holdButton_, ButtonStyle::Kind::bordered);
    connect(holdButton_, &QPushButton::clicked, this, [this] {
        if (model_.rampPaused())
            model_.resumeRamp();
        else
            model_.pauseRamp();
    });
    hold->addWidget(holdButton_);
    hold->addStretch(1);
    holdStatus_ = caption(holdRow_);
    holdStatus_->setMaxLines(1);
    hold->addWidget(holdStatus_);
    stack->addWidget(holdRow_);

    auto* note = caption(rampContent_);
    note->setText(
        "A rampa só sobe depois que o nível atual foi atingido. Segurar um nível por alguns minutos é a "
        "fase de sustentação: é ali que aparecem as quedas lentas.");
    stack->addWidget(note);
    rampCard_->addContent(rampContent_);
    return rampCard_;
}

QWidget* LoadExpertPanel::buildBackgroundCard() {
    backgroundSwitch_ = new ToggleSwitch("Rede no limite");
    connect(backgroundSwitch_, &QAbstractButton::clicked, this,
            [this](bool on) { change([on](LoadSettings& s) { s.backgroundEnabled = on; }); });
    auto* card =
        new Card(QString("Rede no limite"), std::string("gauge.with.dots.needle.100percent"), 16, backgroundSwitch_);
    backgroundContent_ = new QWidget(card);
    auto* stack = column(backgroundContent_, 12);
    backgroundPercent_ = new LoadOptionMenu(
        "Porcentagem do pico", [this](double v) { change([v](LoadSettings& s) { s.backgroundPercent = whole(v); }); });
    backgroundPercent_->setOptions(options(LoadSettings::backgroundPercentOptions, LoadBackgroundTexts::percentItem));
    stack->addWidget(new LoadPanelRow("Manter a rede a", backgroundPercent_, backgroundContent_));
    backgroundDirection_ = new LoadSegmentedChoice("Sentido", directionTitles(), [this](int i) {
        change([i](LoadSettings& s) {
            s.backgroundDirection = load::allLoadStreamDirections.at(static_cast<std::size_t>(i));
        });
        refresh();
    });
    stack->addWidget(new LoadPanelRow("Sentido", backgroundDirection_, backgroundContent_));
    auto* note = caption(backgroundContent_);
    note->setText(QString::fromStdString(LoadBackgroundTexts::caption()));
    stack->addWidget(note);
    card->addContent(backgroundContent_);
    return card;
}

QWidget* LoadExpertPanel::buildStopCard() {
    auto* card = new Card(QString("Parar ou segurar quando"), std::string("exclamationmark.octagon"), 16);
    auto* box = new QWidget(card);
    auto* stack = column(box, 12);
    const auto thresholdRow = [&](QCheckBox*& check, LoadOptionMenu*& menu, const QString& title,
                                  const QString& menuName, const QString& tooltip) {
        auto* row = new QWidget(box);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        check = new QCheckBox(title, row);
        check->setFont(Typography::font(TextStyle::callout));
        line->addWidget(check);
        line->addStretch(1);
        menu = new LoadOptionMenu(menuName, {}, row);
        line->addWidget(menu);
        row->setToolTip(tooltip);
        stack->addWidget(row);
    };
    thresholdRow(failureCheck_, failure_, "Falhas acima de", "Falhas",
                 "Falhas ao abrir, conexões abertas que caíram ou ecos perdidos, na janela de 5 s.");
    thresholdRow(latencyCheck_, latency_, "Latência mais de", "Latência",
                 "p95 do eco UDP na janela de 5 s (ou o p95 típico do tempo de resposta) acima da latência de "
                 "referência: a medida com a rede no limite ou, sem ela, a sem carga.");
    connect(failureCheck_, &QCheckBox::clicked, this,
            [this](bool on) { change([on](LoadSettings& s) { s.stopOnFailures = on; }); });
    connect(latencyCheck_, &QCheckBox::clicked, this,
            [this](bool on) { change([on](LoadSettings& s) { s.stopOnLatency = on; }); });
    // The menus were made before their owner could be named.
    connect(failure_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            change([v = failure_->options().at(static_cast<std::size_t>(i)).second](LoadSettings& s) {
                s.failurePercent = v;
            });
    });
    connect(latency_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            change(
                [v = latency_->options().at(static_cast<std::size_t>(i)).second](LoadSettings& s) { s.latencyMs = v; });
    });
    failure_->setOptions(options(LoadSettings::failureOptions, LoadRampStopTexts::failureItem));
    latency_->setOptions(options(LoadSettings::latencyOptions, LoadRampStopTexts::latencyItem));

    stopAction_ = new LoadOptionMenu("Então", [this](double v) {
        change([v](LoadSettings& s) { s.stopAction = allLoadStopActions.at(static_cast<std::size_t>(whole(v))); });
    });
    std::vector<LoadOptionMenu::Option> actions;
    for (std::size_t i = 0; i < allLoadStopActions.size(); ++i)
        actions.emplace_back(title(allLoadStopActions[i]), static_cast<double>(i));
    stopAction_->setOptions(actions);
    auto* actionRow = new LoadPanelRow("Então", stopAction_, box);
    actionRow->setToolTip(
        "Voltar ao nível bom: volta ao último nível sustentado sem problema, marca o ponto de "
        "ruptura e segura a rampa ali.");
    stack->addWidget(actionRow);
    stack->addWidget(divider(box));
    timeLimit_ = new LoadOptionMenu("Limite de tempo",
                                    [this](double v) { change([v](LoadSettings& s) { s.maxMinutes = whole(v); }); });
    timeLimit_->setOptions(options(LoadSettings::durationOptions, LoadRampStopTexts::durationItem));
    stack->addWidget(new LoadPanelRow("Parar sozinho depois de", timeLimit_, box));
    card->addContent(box);
    return card;
}

// The hold symbol is drawn in the text colour of the appearance shown.
void LoadExpertPanel::paintHoldIcon() {
    holdButton_->setIcon(QIcon(
        SymbolIcon::pixmap(LoadRampStopTexts::holdSymbol(model_.rampPaused()), Theme::primary(palette()), 12, 2)));
}

void LoadExpertPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && holdButton_) paintHoldIcon();
}

void LoadExpertPanel::refresh() {
    const LoadSettings& s = model_.settings();
    const bool active = model_.isRunning();
    const LoadPanelLocks::Inputs locks{.active = active,
                                       .rampEnabled = s.rampEnabled,
                                       .backgroundEnabled = s.backgroundEnabled,
                                       .stopOnFailures = s.stopOnFailures,
                                       .stopOnLatency = s.stopOnLatency};
    using C = LoadPanelLocks::Control;
    const bool churn = s.mode == LoadModeChoice::churn;

    mode_->setCurrent(churn ? 1 : 0);
    mode_->setEnabled(!LoadPanelLocks::disabled(C::mode, locks));
    mode_->setToolTip(q(LoadExpertTexts::modeTooltip(active)));
    modeCaption_->setText(QString::fromStdString(LoadExpertTexts::caption(title(s.mode), explanation(s.mode))));
    concurrent_->setVisible(!churn);
    churn_->setVisible(churn);

    openRate_->setValue(static_cast<double>(s.openPerSecond));
    traffic_->setCurrent(static_cast<int>(s.traffic));
    trafficCaption_->setText(
        QString::fromStdString(LoadExpertTexts::caption(title(s.traffic), explanation(s.traffic))));
    holdRows_->setVisible(s.traffic == LoadTrafficChoice::hold);
    requestRows_->setVisible(s.traffic == LoadTrafficChoice::requests);
    streamRows_->setVisible(s.traffic == LoadTrafficChoice::stream);
    holdCheck_->setValue(static_cast<double>(s.holdCheckSeconds));
    requestRate_->setValue(s.requestsPerSecond);
    responseSize_->setValue(static_cast<double>(s.responseBytes));
    requestSize_->setValue(static_cast<double>(s.requestBytes));
    const auto requests = LoadExpertTexts::requestsTotal(s);
    requestsTotalRow_->setVisible(requests.has_value());
    requestsTotal_->setText(QString::fromStdString(requests.value_or("")));
    streamDirection_->setCurrent(static_cast<int>(s.streamDirection));
    streamRate_->setValue(static_cast<double>(s.streamKbps));
    streamTotal_->setText(QString::fromStdString(LoadExpertTexts::streamTotal(s)));
    churnSize_->setValue(static_cast<double>(s.churnResponseBytes));

    rampSwitch_->setChecked(s.rampEnabled);
    dim(rampContent_, !LoadPanelLocks::disabled(C::rampContent, locks));
    if (churn)
        rampStep_->setOptions(options(LoadSettings::churnRampStepOptions, LoadRampStopTexts::stepItem));
    else
        rampStep_->setOptions(options(LoadSettings::rampStepOptions, LoadRampStopTexts::stepItem));
    rampStep_->setValue(static_cast<double>(s.step()));
    rampInterval_->setValue(static_cast<double>(s.rampEverySeconds));
    std::vector<LoadOptionMenu::Option> limits;
    for (const auto v : LoadRampStopTexts::rampLimitOptions(s.mode, s.limit(), model_.maxConnections()))
        limits.emplace_back(LoadRampStopTexts::limitItem(s.mode, v), static_cast<double>(v));
    rampLimit_->setOptions(limits);
    rampLimit_->setValue(static_cast<double>(s.limit()));
    holdRow_->setVisible(LoadRampStopTexts::showsHoldRow(active, s.rampEnabled));
    const bool paused = model_.rampPaused();
    holdButton_->setText(q(LoadRampStopTexts::holdButton(paused)));
    paintHoldIcon();
    holdStatus_->setText(q(LoadRampStopTexts::holdStatus(paused)));

    backgroundSwitch_->setChecked(s.backgroundEnabled);
    dim(backgroundContent_, !LoadPanelLocks::disabled(C::backgroundContent, locks));
    backgroundPercent_->setValue(static_cast<double>(s.backgroundPercent));
    backgroundDirection_->setCurrent(static_cast<int>(s.backgroundDirection));

    failureCheck_->setChecked(s.stopOnFailures);
    failure_->setValue(s.failurePercent);
    failure_->setEnabled(!LoadPanelLocks::disabled(C::failureThreshold, locks));
    latencyCheck_->setChecked(s.stopOnLatency);
    latency_->setValue(s.latencyMs);
    latency_->setEnabled(!LoadPanelLocks::disabled(C::latencyThreshold, locks));
    stopAction_->setValue(static_cast<double>(static_cast<int>(s.stopAction)));
    timeLimit_->setValue(static_cast<double>(s.maxMinutes));
    timeLimit_->setEnabled(!LoadPanelLocks::disabled(C::timeLimit, locks));
}

}  // namespace kestrava
