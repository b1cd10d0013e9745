#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Target/DeviceRowButton.hpp"
#include "SpeedTest/Views/Target/ElidedText.hpp"
#include "SpeedTest/Views/Target/Logic/AddressEntryShape.hpp"
#include "SpeedTest/Views/Target/Logic/DeviceSuggestions.hpp"
#include "SpeedTest/Views/Target/Logic/RecentTargetChip.hpp"
#include "SpeedTest/Views/Target/ManualProbeStatusLine.hpp"
#include "SpeedTest/Views/Target/ModeHeaderButton.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"
#include "SpeedTest/Views/Target/RecentChipButton.hpp"

namespace kestrava {

namespace {

// Room for the text of a recent chip, and for the name and the detail of a
// device row, inside the popover's 520 px.
constexpr int chipTextWidth = 220;
constexpr int rowNameWidth = 200;
constexpr int rowDetailWidth = 120;

// Addresses and ports are typed and read digit by digit.
QFont monospaced(TextStyle style) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(static_cast<int>(Typography::pointSize(style)));
    return mono;
}

TextLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(Typography::font(TextStyle::caption));
    label->setTone(TextLabel::Tone::secondary);
    label->setMaxLines(0);
    return label;
}

QHBoxLayout* indented(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(22, 0, 0, 0);
    row->setSpacing(8);
    column->addLayout(row);
    return row;
}

void setTextKeepingCursor(QLineEdit* field, const std::string& text) {
    const QString q = QString::fromStdString(text);
    if (field->text() == q) return;
    const QSignalBlocker block(field);
    field->setText(q);
}

}  // namespace

AdvancedTargetSection::AdvancedTargetSection(LANSpeedModel& model, std::vector<HostSuggestion> suggestions,
                                             std::optional<NetworkContext> context, std::function<void()> start,
                                             QWidget* parent)
    : QWidget(parent),
      model_(model),
      suggestions_(std::move(suggestions)),
      context_(std::move(context)),
      start_(std::move(start)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(caption(QStringLiteral("A descoberta automática só alcança a sub-rede desta interface. Para um "
                                             "Probe em outra rede, ou um servidor OpenSpeedTest, use uma das opções "
                                             "abaixo."),
                              this));

    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    auto header = [this](LANTargetMode mode, const char* symbol) {
        auto* b = new ModeHeaderButton(
            QString::fromUtf8(label(mode).data(), static_cast<qsizetype>(label(mode).size())), symbol, this);
        modes_->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, mode] { model_.setTargetMode(mode, true); });
        return b;
    };

    // A probe on another network.
    auto* probe = new QVBoxLayout;
    probe->setSpacing(8);
    manualHeader_ = header(LANTargetMode::manualProbe, "bolt.horizontal.circle");
    probe->addWidget(manualHeader_);
    auto* probeRow = indented(probe);
    manual_ = field("10.0.0.21", 170, "IP completo do PC com o Kestrava Probe (porta 47474, TCP e UDP)",
                    "IP do Probe em outra rede");
    probeRow->addWidget(manual_);
    auto* port = new TextLabel(QStringLiteral(": 47474"), this);
    port->setLabelFont(monospaced(TextStyle::callout));
    port->setTone(TextLabel::Tone::secondary);
    probeRow->addWidget(port);
    probeRow->addStretch(1);
    auto* statusRow = indented(probe);
    status_ = new ManualProbeStatusLine(model_, this);
    statusRow->addWidget(status_, 1);
    column->addLayout(probe);
    connect(manual_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setManualProbeText(text.toStdString());
        model_.setTargetMode(LANTargetMode::manualProbe, true);
    });

    // An OpenSpeedTest server.
    auto* ost = new QVBoxLayout;
    ost->setSpacing(8);
    ostHeader_ = header(LANTargetMode::openSpeedTest, "server.rack");
    ost->addWidget(ostHeader_);
    auto* ostRow = indented(ost);
    prefix_ = new TextLabel({}, this);
    prefix_->setLabelFont(monospaced(TextStyle::title3));
    prefix_->setTone(TextLabel::Tone::secondary);
    ostRow->addWidget(prefix_);
    address_ = field("50", 52, nullptr, "Final do IP do servidor OpenSpeedTest");
    ostRow->addWidget(address_);
    auto* colon = new TextLabel(QStringLiteral(":"), this);
    colon->setLabelFont(monospaced(TextStyle::title3));
    colon->setTone(TextLabel::Tone::secondary);
    ostRow->addWidget(colon);
    port_ = field("3000", 64, "Porta do OpenSpeedTest: 3000 (HTTP) ou 3001 (HTTPS)", "Porta do OpenSpeedTest");
    ostRow->addWidget(port_);
    https_ = new QCheckBox(QStringLiteral("HTTPS"), this);
    https_->setToolTip(
        QStringLiteral("A porta 3001 do OpenSpeedTest usa HTTPS com certificado próprio (aceito só para este teste)."));
    ostRow->addWidget(https_);
    ostRow->addStretch(1);
    issueRow_ = new QWidget(this);
    auto* issueLine = new QHBoxLayout(issueRow_);
    issueLine->setContentsMargins(22, 0, 0, 0);
    issueLine->setSpacing(4);
    issueSymbol_ = new SymbolView("exclamationmark.circle", Typography::pointSize(TextStyle::caption) + 1, issueRow_);
    // The warning's readable variant, for the symbol and the line alike.
    issueSymbol_->setQuality(Quality::fair);
    issueLine->addWidget(issueSymbol_, 0, Qt::AlignTop);
    issue_ = new TextLabel({}, issueRow_);
    issue_->setLabelFont(Typography::font(TextStyle::caption));
    issue_->setQuality(Quality::fair);
    issue_->setMaxLines(0);
    issueLine->addWidget(issue_, 1);
    ost->addWidget(issueRow_);
    auto* switchRow = indented(ost);
    switch_ = new QPushButton(this);
    switch_->setFont(Typography::font(TextStyle::caption));
    ButtonStyle::apply(*switch_, ButtonStyle::Kind::link);
    switchRow->addWidget(switch_);
    switchRow->addStretch(1);
    column->addLayout(ost);
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setAddressText(text.toStdString());
        model_.setTargetMode(LANTargetMode::openSpeedTest, true);
    });
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setPortText(text.toStdString());
        model_.setTargetMode(LANTargetMode::openSpeedTest, true);
    });
    connect(https_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setUseHTTPS(on);
        model_.setTargetMode(LANTargetMode::openSpeedTest, true);
    });
    connect(switch_, &QPushButton::clicked, this, [this] {
        model_.setUsesFullAddress(!model_.usesFullAddress(), context_ ? context_->subnet : std::nullopt);
        address_->setFocus(Qt::OtherFocusReason);
    });

    // Recent targets in one scrolling row.
    recents_ = new QWidget(this);
    auto* recentRow = new QHBoxLayout(recents_);
    recentRow->setContentsMargins(0, 0, 0, 0);
    recentRow->setSpacing(8);
    recentRow->addWidget(caption(QStringLiteral("Recentes"), recents_));
    chipScroll_ = new QScrollArea(recents_);
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setWidgetResizable(true);
    chipScroll_->setFocusPolicy(Qt::NoFocus);
    recentRow->addWidget(chipScroll_, 1);
    column->addWidget(recents_);

    devices_ = new QWidget(this);
    deviceList_ = new QVBoxLayout(devices_);
    deviceList_->setContentsMargins(0, 0, 0, 0);
    deviceList_->setSpacing(6);
    column->addWidget(devices_);
    column->addStretch(1);

    using P = LANSpeedModel::Property;
    watch_ = std::make_unique<ModelWatch>(
        model_,
        std::initializer_list<P>{P::targetMode, P::manualProbeText, P::addressText, P::usesFullAddress, P::portText,
                                 P::useHTTPS, P::isRunning, P::recentTargets, P::probes},
        [this] { refresh(); });
    refresh();
}

AdvancedTargetSection::~AdvancedTargetSection() = default;

QLineEdit* AdvancedTargetSection::field(const char* placeholder, int width, const char* help, const char* accessible) {
    auto* f = new QLineEdit(this);
    f->setPlaceholderText(QString::fromUtf8(placeholder));
    f->setFont(monospaced(TextStyle::title3));
    f->setFixedWidth(width);
    f->setTextMargins(10, 7, 10, 7);
    if (help) f->setToolTip(QString::fromUtf8(help));
    f->setAccessibleName(QString::fromUtf8(accessible));
    connect(f, &QLineEdit::returnPressed, this, [this] {
        if (start_) start_();
    });
    return f;
}

void AdvancedTargetSection::setSuggestions(std::vector<HostSuggestion> suggestions) {
    suggestions_ = std::move(suggestions);
    rebuildDevices();
}

void AdvancedTargetSection::setContext(std::optional<NetworkContext> context) {
    context_ = std::move(context);
    refresh();
}

void AdvancedTargetSection::reset() {
    showsAllSuggestions_ = false;
    rebuildDevices();
}

QAbstractButton* AdvancedTargetSection::modeHeader(LANTargetMode mode) const {
    if (mode == LANTargetMode::manualProbe) return manualHeader_;
    if (mode == LANTargetMode::openSpeedTest) return ostHeader_;
    return nullptr;
}

void AdvancedTargetSection::refresh() {
    const auto mode = model_.targetMode();
    for (auto* b : {manualHeader_, ostHeader_}) {
        const bool on = modeHeader(mode) == b;
        const QSignalBlocker block(b);
        b->setChecked(on);
        b->setAccessibleDescription(on ? QStringLiteral("selected") : QString());
    }
    if (mode == LANTargetMode::discovered) {
        // An exclusive group keeps one checked: let it hold none in the discovered mode.
        modes_->setExclusive(false);
        manualHeader_->setChecked(false);
        ostHeader_->setChecked(false);
        modes_->setExclusive(true);
    }
    setTextKeepingCursor(manual_, model_.manualProbeText());
    setTextKeepingCursor(address_, model_.addressText());
    setTextKeepingCursor(port_, model_.portText());
    {
        const QSignalBlocker block(https_);
        https_->setChecked(model_.useHTTPS());
    }
    const auto subnet = context_ ? context_->subnet : std::nullopt;
    const auto shape = AddressEntryShape::make(model_.usesFullAddress(), subnet);
    prefix_->setText(QString::fromStdString(shape.prefix.value_or("")));
    prefix_->setVisible(shape.prefix.has_value());
    address_->setFixedWidth(shape.fieldWidth);
    address_->setPlaceholderText(QString::fromStdString(shape.placeholder));
    switch_->setText(QString::fromStdString(shape.switchTitle.value_or("")));
    switch_->setVisible(shape.switchTitle.has_value());
    const auto issue = model_.inputIssue(context_);
    const bool showsIssue = AddressEntryShape::showsIssue(mode == LANTargetMode::openSpeedTest, issue.has_value(),
                                                          model_.addressText().empty(), model_.usesFullAddress());
    issue_->setText(QString::fromStdString(issue.value_or("")));
    issueRow_->setVisible(showsIssue);
    address_->setToolTip(model_.usesFullAddress() || !subnet
                             ? QStringLiteral("IP completo do servidor OpenSpeedTest")
                             : QStringLiteral("Digite só o final do IP; o começo vem da rede da interface"));
    address_->setAccessibleName(shape.prefix ? QStringLiteral("Final do IP do servidor OpenSpeedTest")
                                             : QStringLiteral("IP do servidor OpenSpeedTest"));
    rebuildRecents();
    rebuildDevices();
    setEnabled(!model_.isRunning());
    // Rebuilt chips and rows take their place in the Tab order.
    ReadingOrder::apply(*window());
}

void AdvancedTargetSection::rebuildRecents() {
    const auto& recent = model_.recentTargets();
    if (shownRecents_ && *shownRecents_ == recent) return;
    shownRecents_ = recent;
    recents_->setVisible(!recent.empty());
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    chips_.clear();
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const auto chip = RecentTargetChip::make(recent[i]);
        auto* b = new RecentChipButton(chip.symbol, chip.tinted, strip);
        ElidedText::apply(*b, QString::fromStdString(chip.text), chipTextWidth, QString::fromStdString(chip.help));
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        const LANTarget target = recent[i];
        connect(b, &QPushButton::clicked, this, [this, target] {
            model_.select(target);
            model_.adapt(context_ ? context_->subnet : std::nullopt);
        });
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b, i](const QPoint& at) { forgetMenu(i, b->mapToGlobal(at)); });
        row->addWidget(b);
        chips_.push_back(b);
    }
    row->addStretch(1);
    if (auto* old = chipScroll_->takeWidget()) old->deleteLater();
    chipScroll_->setWidget(strip);
    chipScroll_->setFixedHeight(strip->sizeHint().height());
}

void AdvancedTargetSection::forgetMenu(std::size_t chip, const QPoint& global) {
    if (chip >= model_.recentTargets().size()) return;
    const LANTarget target = model_.recentTargets()[chip];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* forget = menu->addAction(QString::fromStdString(RecentTargetChip::make(target).forgetTitle));
    connect(forget, &QAction::triggered, this, [this, target] { model_.forget(target); });
    menu->popup(global);
}

void AdvancedTargetSection::rebuildDevices() {
    auto sorted = DeviceSuggestions::sorted(suggestions_, model_.probes());
    if (shownDevices_ && shownDevices_->first == sorted && shownDevices_->second == showsAllSuggestions_) return;
    shownDevices_ = std::pair{sorted, showsAllSuggestions_};
    while (auto* item = deviceList_->takeAt(0)) {
        // Later: the clicked button may be one of them.
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    expand_ = nullptr;
    devices_->setVisible(!sorted.empty());
    if (sorted.empty()) return;
    deviceList_->addWidget(caption(QStringLiteral("Aparelhos da rede"), devices_));
    const auto shown = DeviceSuggestions::shownCount(sorted.size(), showsAllSuggestions_);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& d = sorted[i];
        const QFont font = Typography::font(TextStyle::callout);
        const QString name = QString::fromStdString(d.name);
        const QString address = QString::fromStdString(d.ip.description());
        const QString shownName = ElidedText::fit(name, font, rowNameWidth, Qt::ElideRight);
        bool cut = shownName != name;
        // The row as drawn, and the row whole for the screen reader.
        QString text = shownName + QStringLiteral("   ") + address;
        QString spoken = name + QStringLiteral(", ") + address;
        QString whole = name;
        if (d.detail) {
            const QString detail = QString::fromStdString(*d.detail);
            const QString shownDetail = ElidedText::fit(detail, font, rowDetailWidth, Qt::ElideRight);
            cut = cut || shownDetail != detail;
            text += QStringLiteral("   ") + shownDetail;
            spoken += QStringLiteral(", ") + detail;
            whole += QStringLiteral(" · ") + detail;
        }
        if (auto badge = DeviceSuggestions::badge(d)) {
            text += QStringLiteral("   · ") + QString::fromStdString(*badge);
            spoken += QStringLiteral(", ") + QString::fromStdString(*badge);
        }
        DeviceRowButton::Content content{
            DeviceSuggestions::symbol(d), DeviceSuggestions::tinted(d), name, address, std::nullopt, std::nullopt};
        if (d.detail) content.detail = QString::fromStdString(*d.detail);
        if (auto badge = DeviceSuggestions::badge(d)) content.badge = QString::fromStdString(*badge);
        auto* b = new DeviceRowButton(std::move(content), devices_);
        // A button's text takes "&" for a mnemonic; the spoken name is read as it stands.
        b->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        b->setAccessibleName(spoken.left(300));
        const QString help = QString::fromStdString(DeviceSuggestions::help(d));
        b->setToolTip(cut ? whole + QLatin1Char('\n') + help : help);
        connect(b, &QPushButton::clicked, this, [this, d] {
            model_.prepare(d.ip, DeviceSuggestions::handedPort(d), d.name);
            model_.adapt(context_ ? context_->subnet : std::nullopt);
        });
        deviceList_->addWidget(b);
        rows_.push_back(b);
    }
    if (auto title = DeviceSuggestions::expandTitle(sorted.size(), showsAllSuggestions_)) {
        expand_ = new QPushButton(QString::fromStdString(*title), devices_);
        expand_->setFont(Typography::font(TextStyle::caption));
        ButtonStyle::apply(*expand_, ButtonStyle::Kind::link);
        connect(expand_, &QPushButton::clicked, this, [this] {
            showsAllSuggestions_ = !showsAllSuggestions_;
            rebuildDevices();
            ReadingOrder::apply(*window());
            if (expand_) expand_->setFocus(Qt::OtherFocusReason);
        });
        deviceList_->addWidget(expand_, 0, Qt::AlignLeft);
    }
}

}  // namespace kestrava
