#include "SpeedTest/Views/Target/ManualProbeStatusLine.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"

namespace kestrava {

ManualProbeStatusLine::ManualProbeStatusLine(LANSpeedModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      symbol_(new SymbolView({}, 14, this)),
      spinner_(new ActivitySpinner(14, this)),
      title_(new TextLabel({}, this)),
      detail_(new TextLabel({}, this)),
      busy_(new QualityBadge(Quality::fair, QStringLiteral("ocupado"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    row->addWidget(spinner_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addWidget(busy_, 0, Qt::AlignTop);
    title_->setLabelFont(Typography::font(TextStyle::callout));
    title_->setMaxLines(0);
    detail_->setTone(TextLabel::Tone::secondary);
    detail_->setMaxLines(0);
    using P = LANSpeedModel::Property;
    watch_ = std::make_unique<ModelWatch>(
        model_, std::initializer_list<P>{P::manualProbeText, P::detection, P::isCheckingPreparedHost},
        [this] { refresh(); });
    refresh();
}

ManualProbeStatusLine::~ManualProbeStatusLine() = default;

QString ManualProbeStatusLine::text() const {
    if (state_ == State::empty) return {};
    return !detail_->isHidden() ? title_->text() + ' ' + detail_->text() : title_->text();
}

void ManualProbeStatusLine::refresh() {
    const QColor lan = Theme::mark(FeatureCatalog::tint(Feature::lan));
    const QColor fair = Theme::mark(QualityStyle::color(Quality::fair));
    auto typed = IPv4Address::parse(model_.manualProbeText());
    const auto& d = model_.detection();
    symbol_->show();
    spinner_->hide();
    busy_->hide();
    detail_->hide();
    title_->setColor(std::nullopt);
    title_->setTone(TextLabel::Tone::primary);
    title_->setLabelFont(Typography::font(TextStyle::callout));
    if (auto found = model_.manualDetectedProbe()) {
        state_ = State::found;
        symbol_->setSymbol(ProbeSystem::symbol(found->info.os));
        symbol_->setColor(lan);
        title_->setText(QString::fromStdString(found->info.displayName()));
        title_->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
        detail_->setText(QString::fromStdString(ProbeText::peerLine(found->info)));
        detail_->setLabelFont(Typography::font(TextStyle::callout));
        detail_->setMaxLines(1);
        // A probe that says nothing of itself gets no empty second line.
        detail_->setVisible(!detail_->text().isEmpty());
        busy_->setVisible(found->busy);
    } else if (auto blocked = model_.manualBlockedProbe()) {
        state_ = State::blocked;
        auto advice = ProbeFirewallAdvice::blocked(
            blocked->port == BlockedPort::udp ? ProbeFirewallAdvice::Port::udp : ProbeFirewallAdvice::Port::tcp,
            blocked->info.os);
        symbol_->setSymbol("exclamationmark.shield.fill");
        symbol_->setColor(fair);
        title_->setText(QString::fromStdString(advice.title));
        title_->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
        title_->setQuality(Quality::fair);
        detail_->setText(QString::fromStdString(advice.message));
        detail_->setLabelFont(Typography::font(TextStyle::caption));
        detail_->setMaxLines(0);
        detail_->show();
    } else if (typed && (model_.isCheckingPreparedHost() ||
                         (d.kind == LANServerDetection::Kind::checking && d.address == *typed))) {
        state_ = State::checking;
        symbol_->hide();
        spinner_->show();
        title_->setTone(TextLabel::Tone::secondary);
        title_->setText(QString::fromStdString("Procurando o Kestrava Probe em " + typed->description() + "…"));
    } else if (typed && d.kind == LANServerDetection::Kind::noProbe && d.address == *typed) {
        state_ = State::nothing;
        symbol_->setSymbol("questionmark.circle");
        symbol_->setTone(TextLabel::Tone::secondary);
        title_->setTone(TextLabel::Tone::secondary);
        title_->setText(QString::fromStdString("Nada respondeu na porta 47474 de " + typed->description() +
                                               ". Confira o IP, a rota até essa rede e o firewall do PC."));
    } else {
        state_ = State::empty;
    }
    setVisible(state_ != State::empty);
}

}  // namespace kestrava
