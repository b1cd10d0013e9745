#include "SpeedTest/Views/Target/TargetNotices.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/ButtonStyle.hpp"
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
    const QColor fair = Theme::mark(QualityStyle::color(Quality::fair));
    firewall_.reset();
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
        if (n.title) {
            // One wrapping text: the title and its full stop in semibold, then the advice.
            auto* text = new QLabel(row);
            text->setTextFormat(Qt::RichText);
            text->setTextInteractionFlags(Qt::NoTextInteraction);
            text->setWordWrap(true);
            text->setFont(Typography::font(TextStyle::callout));
            text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
            firewall_ = std::pair{text, std::pair{QString::fromStdString(*n.title), QString::fromStdString(n.text)}};
            line->addWidget(text, 1);
        } else {
            auto* text = new TextLabel(QString::fromStdString(n.text), row);
            text->setLabelFont(Typography::font(TextStyle::callout));
            text->setTone(TextLabel::Tone::secondary);
            text->setMaxLines(0);
            // As wide as it needs up to the row's width; what follows sits right after it.
            text->setMaximumWidth(QFontMetrics(text->labelFont()).horizontalAdvance(QString::fromStdString(n.text)) +
                                  2);
            line->addWidget(text, 1);
        }
        if (n.kind == TargetNotice::Kind::vanished) {
            // Right after the text, not at the far edge.
            dismiss_ = new QPushButton(QStringLiteral("Ok"), row);
            dismiss_->setFont(Typography::font(TextStyle::callout));
            ButtonStyle::apply(*dismiss_, ButtonStyle::Kind::link);
            dismiss_->setFixedWidth(dismiss_->fontMetrics().horizontalAdvance(dismiss_->text()) + 12);
            connect(dismiss_, &QPushButton::clicked, this, [this] { model_.dismissVanishedProbe(); });
            line->addWidget(dismiss_, 0, Qt::AlignTop);
        }
        if (!n.title) line->addStretch(0);
        column_->addWidget(row);
    }
    paintFirewallText();
    setVisible(!shown_.empty());
}

void TargetNotices::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintFirewallText();
}

void TargetNotices::paintFirewallText() {
    if (!firewall_) return;
    const auto& [title, message] = firewall_->second;
    firewall_->first->setText(
        QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span><span style=\"color:%3\">%4</span>")
            .arg(Theme::primary(palette()).name(), title.toHtmlEscaped(), Theme::secondary(palette()).name(),
                 message.toHtmlEscaped()));
}

}  // namespace kestrava
