#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/StatusDot.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusChip.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadStatusTexts.hpp"

namespace kestrava {

namespace {

using State = LoadTestModel::RunState;

std::string titleOf(const LoadTestModel& m) {
    const auto& samples = m.samples();
    const LoadSample* last = samples.empty() ? nullptr : &samples.back();
    switch (m.state()) {
    case State::idle: return std::string(LoadStatusTexts::idleTitle);
    case State::connecting: return std::string(LoadStatusTexts::connectingTitle);
    case State::mapping: return std::string(LoadStatusTexts::mappingTitle);
    case State::baseline: return std::string(LoadStatusTexts::baselineTitle);
    case State::peakDownload: return LoadStatusTexts::peakTitle(true, last);
    case State::peakUpload: return LoadStatusTexts::peakTitle(false, last);
    case State::filling: return LoadStatusTexts::fillingTitle(m.runSettings());
    case State::running:
        return LoadStatusTexts::runningTitle(m.runSettings(), m.runPanel(), m.rampPaused(), m.level(),
                                             last ? std::optional(last->active) : std::nullopt);
    case State::stopping: break;
    }
    return std::string(LoadStatusTexts::stoppingTitle);
}

std::optional<Quality> dotOf(const LoadTestModel& m) {
    if (m.state() == State::idle) return std::nullopt;
    if (m.state() == State::running) return m.breakingPoint() ? Quality::poor : Quality::excellent;
    return Quality::fair;
}

RgbColor qualityColor(Quality q) { return QualityStyle::color(q); }

}  // namespace

LoadStatusStrip::LoadStatusStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadStatusStrip"));
    outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    outer_->setContentsMargins(16, 16, 16, 16 + Surfaces::shadowMargin);
    outer_->setSpacing(12);

    auto* lead = new QHBoxLayout;
    lead_ = lead;
    lead->setSpacing(12);
    dot_ = new StatusDot(Theme::secondary(palette()), false, this);
    lead->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new TextLabel({}, this);
    title_->setLabelFont(Typography::font(TextStyle::headline));
    title_->setMaxLines(0);
    detail_ = new TextLabel({}, this);
    detail_->setLabelFont(Typography::font(TextStyle::callout));
    detail_->setTone(TextLabel::Tone::secondary);
    detail_->setTabularDigits(true);
    detail_->setMaxLines(0);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    lead->addLayout(texts, 1);
    outer_->addLayout(lead, 1);

    chips_ = new QBoxLayout(QBoxLayout::LeftToRight);
    chips_->setSpacing(8);
    background_ = new LoadStatusChip("gauge.with.dots.needle.100percent", DS::Metric::download, this);
    stable_ = new LoadStatusChip("checkmark.seal.fill", qualityColor(Quality::excellent), this);
    breach_ = new LoadStatusChip("bolt.trianglebadge.exclamationmark.fill", qualityColor(Quality::critical), this);
    for (auto* chip : {background_, stable_, breach_}) {
        chip->hide();
        chips_->addWidget(chip, 0, Qt::AlignVCenter);
    }
    outer_->addLayout(chips_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LoadStatusStrip::refresh(const LoadTestModel& m) {
    const QString title = QString::fromStdString(titleOf(m));
    if (title_->text() != title) title_->setText(title);
    std::optional<std::string> probe;
    if (m.probe()) probe = m.probe()->nameAndAddress();
    const QString detail = QString::fromStdString(LoadStatusTexts::detail(m.elapsed(), m.runSettings(), probe));
    if (detail_->text() != detail) detail_->setText(detail);

    dotQuality_ = dotOf(m);
    applyDotColor();
    dot_->setPulsing(m.state() == State::running);
    setAccessibleName(title + QStringLiteral(" · ") + detail);

    const auto background = LoadStatusTexts::backgroundText(m.state() == State::idle, m.runSettings(),
                                                            m.backgroundTargetRxMbps(), m.backgroundTargetTxMbps());
    if (background)
        background_->set(QString::fromStdString(*background), QString(LoadStatusTexts::backgroundHelp.data()));
    background_->setVisible(background.has_value());
    if (m.maxStableLevel()) stable_->set(QString::fromStdString(LoadStatusTexts::stableChip(*m.maxStableLevel())), {});
    stable_->setVisible(m.maxStableLevel().has_value());
    if (const auto& b = m.breakingPoint())
        breach_->set(QString::fromStdString(LoadStatusTexts::breachChip(b->level)), QString::fromStdString(b->cause));
    breach_->setVisible(m.breakingPoint().has_value());
    placeChips(width());
}

void LoadStatusStrip::setAccessory(QWidget* accessory) {
    if (accessory_) {
        accessory_->removeEventFilter(this);
        outer_->removeWidget(accessory_);
        lead_->removeWidget(accessory_);
    }
    accessory_ = accessory;
    if (accessory_) {
        accessory_->setParent(this);
        accessory_->installEventFilter(this);
        outer_->addWidget(accessory_, 0, Qt::AlignVCenter);
    }
    placeChips(width());
}

bool LoadStatusStrip::eventFilter(QObject* watched, QEvent* event) {
    // Shown or hidden by its owner: the room left for the texts changes.
    if (watched == accessory_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        placeChips(width());
    return QWidget::eventFilter(watched, event);
}

void LoadStatusStrip::applyDotColor() {
    dot_->setColor(dotQuality_ ? Theme::mark(qualityColor(*dotQuality_)) : Theme::secondary(palette()));
}

void LoadStatusStrip::placeChips(int width) {
    // Chips beside the texts while the texts keep room for their own line,
    // else on a line of their own, stacked when even that is too narrow.
    int chipsWidth = 0;
    int shown = 0;
    for (auto* chip : {background_, stable_, breach_}) {
        if (!chip->isVisibleTo(this)) continue;
        chipsWidth += chip->sizeHint().width();
        ++shown;
    }
    chipsWidth += 8 * std::max(0, shown - 1);
    const bool hasAccessory = accessory_ && accessory_->isVisibleTo(this);
    const int accessoryWidth = hasAccessory ? accessory_->sizeHint().width() + 12 : 0;
    const int inner = width - 32;
    const int textRoom = inner - chipsWidth - 12 - 26 - accessoryWidth;
    const bool beside = shown == 0 || textRoom >= 260;
    const auto outerDirection = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (outer_->direction() != outerDirection) outer_->setDirection(outerDirection);
    if (accessory_) {
        // Last in the row when the chips stand beside the texts, else beside
        // the texts above the chips' own line.
        QBoxLayout* home = beside ? outer_ : lead_;
        if (home->indexOf(accessory_) < 0) {
            outer_->removeWidget(accessory_);
            lead_->removeWidget(accessory_);
            home->addWidget(accessory_, 0, Qt::AlignVCenter);
        }
    }
    const auto chipsDirection = beside || chipsWidth <= inner ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (chips_->direction() != chipsDirection) chips_->setDirection(chipsDirection);
    // Stacked, each chip keeps its own width at the left: a column as wide
    // as its widest chip once was would cut a chip whose text grew since.
    const bool stacked = chipsDirection == QBoxLayout::TopToBottom;
    for (auto* chip : {background_, stable_, breach_})
        chips_->setAlignment(chip, stacked ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignVCenter);
    chips_->setAlignment(beside    ? Qt::AlignRight | Qt::AlignVCenter
                         : stacked ? Qt::Alignment()
                                   : Qt::AlignLeft | Qt::AlignTop);
}

void LoadStatusStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChips(event->size().width());
}

void LoadStatusStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyDotColor();
}

void LoadStatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRectF r = QRectF(rect());
    r.setBottom(r.bottom() - Surfaces::shadowMargin);
    Surfaces::paintCardBackground(p, r, DS::Radius::card, palette());
}

}  // namespace kestrava
