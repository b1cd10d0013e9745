#include "SpeedTest/Views/Target/TestOptionsPanel.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"

namespace kestrava {

namespace {

template <class List, class Text>
QComboBox* picker(const List& values, Text text, const char* help, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (auto v : values) box->addItem(QString::fromStdString(text(v)), QVariant::fromValue(static_cast<double>(v)));
    if (help) box->setToolTip(QString::fromUtf8(help));
    return box;
}

void choose(QComboBox* box, double value) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(QVariant::fromValue(value)));
}

}  // namespace

TestOptionsPanel::TestOptionsPanel(LANSpeedModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* title = new TextLabel(QStringLiteral("Opções do teste"), this);
    title->setLabelFont(Typography::font(TextStyle::headline));
    column->addWidget(title);

    auto plain = [](int v) { return std::to_string(v); };
    duration_ = picker(LANSpeedModel::durationOptions, TestOptionsSummary::durationChoice,
                       "Tempo de cada direção (download e upload)", this);
    connections_ = picker(LANSpeedModel::connectionOptions, plain,
                          "Conexões TCP simultâneas (6 é o padrão); 1 mostra o desempenho de um único fluxo.", this);
    udp_ = new ToggleSwitch(QStringLiteral("Teste UDP (voz e vídeo)"), this);
    udp_->setToolTip(
        QStringLiteral("Depois do TCP, mede jitter, perda, duplicados e ordem com UDP a taxa constante, "
                       "nos dois sentidos (só no Kestrava Probe)."));
    rate_ = picker(LANSpeedModel::udpRateOptions, TestOptionsSummary::rateChoice, nullptr, this);
    packet_ = picker(LANSpeedModel::udpPacketSizeOptions, TestOptionsSummary::packetChoice,
                     "Tamanho de cada datagrama (1.472 bytes é o máximo sem fragmentar com MTU 1500).", this);
    udpDuration_ = picker(LANSpeedModel::udpDurationOptions, TestOptionsSummary::durationChoice, nullptr, this);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Duração"), duration_);
    form->addRow(QStringLiteral("Conexões TCP"), connections_);
    form->addRow(QStringLiteral("Teste UDP (voz e vídeo)"), udp_);
    form->addRow(QStringLiteral("Taxa UDP"), rate_);
    form->addRow(QStringLiteral("Pacote UDP"), packet_);
    form->addRow(QStringLiteral("Duração UDP"), udpDuration_);
    column->addLayout(form);

    auto* row = new QHBoxLayout;
    auto* note = new TextLabel(QStringLiteral("Padrão: 10 s · 6 conexões · UDP 50 Mbps"), this);
    note->setLabelFont(Typography::font(TextStyle::caption));
    note->setTone(TextLabel::Tone::secondary);
    note->setToolTip(QStringLiteral("UDP padrão: 50 Mbps, pacotes de 1.200 bytes, 5 s em cada sentido"));
    row->addWidget(note);
    row->addStretch(1);
    restore_ = new QPushButton(QStringLiteral("Restaurar"), this);
    ButtonStyle::apply(*restore_, ButtonStyle::Kind::bordered);
    row->addWidget(restore_);
    column->addLayout(row);

    auto number = [](QComboBox* box) { return box->currentData().toDouble(); };
    connect(duration_, &QComboBox::activated, this,
            [this, number] { model_.setDurationSeconds(static_cast<int>(number(duration_))); });
    connect(connections_, &QComboBox::activated, this,
            [this, number] { model_.setConnectionCount(static_cast<int>(number(connections_))); });
    connect(udp_, &QAbstractButton::toggled, this, [this](bool on) { model_.setUdpEnabled(on); });
    connect(rate_, &QComboBox::activated, this, [this, number] { model_.setUdpRateMbps(number(rate_)); });
    connect(packet_, &QComboBox::activated, this,
            [this, number] { model_.setUdpPacketSize(static_cast<int>(number(packet_))); });
    connect(udpDuration_, &QComboBox::activated, this,
            [this, number] { model_.setUdpDurationSeconds(static_cast<int>(number(udpDuration_))); });
    connect(restore_, &QPushButton::clicked, this, [this] { restoreDefaults(); });

    watch_ = watchOptions(model_, [this] { refresh(); });
    refresh();
}

TestOptionsPanel::~TestOptionsPanel() = default;

std::unique_ptr<ModelWatch> TestOptionsPanel::watchOptions(LANSpeedModel& model,
                                                           const std::function<void()>& callback) {
    using P = LANSpeedModel::Property;
    return std::make_unique<ModelWatch>(
        model,
        std::initializer_list<P>{P::durationSeconds, P::connectionCount, P::udpEnabled, P::udpRateMbps,
                                 P::udpPacketSize, P::udpDurationSeconds, P::isRunning, P::targetMode},
        callback);
}

TestOptionValues TestOptionsPanel::values(const LANSpeedModel& m) {
    return {m.durationSeconds(), m.connectionCount(), m.udpEnabled(),
            m.udpRateMbps(),     m.udpPacketSize(),   m.udpDurationSeconds()};
}

void TestOptionsPanel::restoreDefaults() {
    const TestOptionValues d;
    model_.setDurationSeconds(d.durationSeconds);
    model_.setConnectionCount(d.connectionCount);
    model_.setUdpEnabled(d.udpEnabled);
    model_.setUdpRateMbps(d.udpRateMbps);
    model_.setUdpPacketSize(d.udpPacketSize);
    model_.setUdpDurationSeconds(d.udpDurationSeconds);
}

void TestOptionsPanel::refresh() {
    choose(duration_, model_.durationSeconds());
    choose(connections_, model_.connectionCount());
    {
        const QSignalBlocker block(udp_);
        udp_->setChecked(model_.udpEnabled());
    }
    choose(rate_, model_.udpRateMbps());
    choose(packet_, model_.udpPacketSize());
    choose(udpDuration_, model_.udpDurationSeconds());
    const bool idle = !model_.isRunning();
    for (QWidget* w :
         {static_cast<QWidget*>(duration_), static_cast<QWidget*>(connections_), static_cast<QWidget*>(udp_)})
        w->setEnabled(idle);
    for (QWidget* w : {rate_, packet_, udpDuration_}) w->setEnabled(idle && model_.udpEnabled());
    restore_->setEnabled(idle && TestOptionsSummary::text(values(model_)).has_value());
}

}  // namespace kestrava
