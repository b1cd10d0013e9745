#include "SpeedTest/Views/Target/TargetNotices.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"

namespace kestrava {

TargetNotices::TargetNotices(LANSpeedModel& model, std::optional<NetworkContext> context, QWidget* parent)
    : QWidget(parent),
      model_(model),
      context_(std::move(context)),
      column_(new QVBoxLayout(this)),
      expiry_(new QTimer(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    expiry_->setSingleShot(true);
    // The one redraw without a model change: when the failed TCP check ages out.
    connect(expiry_, &QTimer::timeout, this, [this] { refresh(); });
    using P = LANSpeedModel::Property;
    watch_ = std::make_unique<ModelWatch>(
        model_,
        std::initializer_list<P>{P::vanishedProbe, P::targetMode, P::selectedProbeAddress, P::probes, P::busyMessages,
                                 P::tcpChecks, P::probeDetails, P::manualProbeText, P::detection, P::discoveryError,
                                 P::isRunning, P::addressText, P::portText, P::useHTTPS, P::usesFullAddress},
        [this] { refresh(); });
    refresh();
}

TargetNotices::~TargetNotices() = default;

void TargetNotices::setContext(std::optional<NetworkContext> context) {
    context_ = std::move(context);
    refresh();
}

TargetNoticeRules::Input TargetNotices::input(const LANSpeedModel& m, const std::optional<NetworkContext>& context) {
    TargetNoticeRules::Input in;
    in.vanishedProbe = m.vanishedProbe();
    in.targetMode = m.targetMode();
    in.selectedProbe = m.selectedProbe();
    if (in.selectedProbe) {
        if (auto it = m.probeDetails().find(in.selectedProbe->address); it != m.probeDetails().end())
            in.selectedInfo = it->second;
    }
    in.busyMessages = m.busyMessages();
    in.tcpBlockedProbes = m.tcpBlockedProbes();
    if (auto blocked = m.manualBlockedProbe()) in.manualBlockedProbe = std::pair{blocked->info, blocked->port};
    in.manualProbeText = m.manualProbeText();
    in.detection = m.detection();
    in.discoveryError = m.discoveryError();
    in.isRunning = m.isRunning();
    in.startIssue = m.startIssue(context);
    return in;
}

void TargetNotices::refresh() {
    auto notices = TargetNoticeRules::notices(input(model_, context_));
    auto expiry = TargetNoticeRules::tcpBlockExpiry(model_.tcpChecks(), model_.selectedProbe(),
                                                    std::chrono::duration<double>(LANSpeedModel::checkValidity));
    if (expiry && *expiry > std::chrono::system_clock::now()) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*expiry - std::chrono::system_clock::now());
        expiry_->start(static_cast<int>(std::min<std::int64_t>(wait.count() + 50, 60'000)));
    } else {
        expiry_->stop();
    }
    if (notices == shown_ && column_->count() == static_cast<int>(shown_.size())) return;
    shown_ = std::move(notices);
    dismiss_ = nullptr;
    while (auto* item = column_->takeAt(0)) {
        // Later: the clicked button may be one of them.
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QColor fair = Theme::toQColor(QualityStyle::color(Quality::fair));
    for (const auto& n : shown_) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* symbol = new SymbolView(n.symbol, 14, row);
        if (n.tone == TargetNotice::Tone::warning)
            symbol->setColor(fair);
        else
            symbol->setTone(TextLabel::Tone::secondary);
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = new TextLabel({}, row);
        text->setLabelFont(Typography::font(TextStyle::callout));
        text->setTone(TextLabel::Tone::secondary);
        text->setMaxLines(0);
        if (n.title) {
            // Title in semibold primary, then the advice; both plain text.
            auto* title = new TextLabel(QString::fromStdString(*n.title), row);
            title->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
            title->setMaxLines(0);
            text->setText(QString::fromStdString(n.text));
            auto* stack = new QVBoxLayout;
            stack->setSpacing(0);
            stack->addWidget(title);
            stack->addWidget(text);
            line->addLayout(stack, 1);
        } else {
            text->setText(QString::fromStdString(n.text));
            line->addWidget(text, 1);
        }
        if (n.kind == TargetNotice::Kind::vanished) {
            dismiss_ = new QPushButton(QStringLiteral("Ok"), row);
            dismiss_->setFlat(true);
            dismiss_->setFont(Typography::font(TextStyle::callout));
            connect(dismiss_, &QPushButton::clicked, this, [this] { model_.dismissVanishedProbe(); });
            line->addWidget(dismiss_, 0, Qt::AlignTop);
        }
        column_->addWidget(row);
    }
    setVisible(!shown_.empty());
}

}  // namespace kestrava
