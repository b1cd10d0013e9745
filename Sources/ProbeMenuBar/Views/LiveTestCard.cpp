#include "ProbeMenuBar/Views/LiveTestCard.hpp"

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/ProgressTrack.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeMenuBar/Views/LiveCardParts.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"
#include "ProbeMenuBar/Views/SpeedFigure.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kestrava {
using detail::LiveCardParts;

LiveTestCard::KindStyle LiveTestCard::style(ProbeTestKind kind) {
    QString name = QString::fromUtf8(label(kind).data(), static_cast<int>(label(kind).size()));
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    switch (kind) {
    case ProbeTestKind::tcpDownload:
    case ProbeTestKind::udpDownload: return {name, "arrow.down.circle.fill", Theme::mark(DS::Metric::download)};
    case ProbeTestKind::tcpUpload:
    case ProbeTestKind::udpUpload: return {name, "arrow.up.circle.fill", Theme::mark(DS::Metric::upload)};
    case ProbeTestKind::tcpBidir: return {name, "arrow.up.arrow.down.circle.fill", Theme::mark(DS::Metric::signal)};
    case ProbeTestKind::load: return {name, "bolt.horizontal.circle.fill", ProbeTint::load()};
    case ProbeTestKind::peer: return {name, "arrow.triangle.swap", Theme::mark(DS::Metric::signal)};
    }
    return {name, "arrow.down.circle.fill", Theme::mark(DS::Metric::download)};
}

QString LiveTestCard::streamsText(const std::optional<std::int64_t>& streams) {
    if (!streams) return {};
    if (*streams == 1) return QStringLiteral("· 1 fluxo");
    return QStringLiteral("· ") + QString::number(*streams) + QStringLiteral(" fluxos");
}

QString LiveTestCard::waitingText(ProbeTestKind kind) {
    if (kind == ProbeTestKind::udpUpload || kind == ProbeTestKind::udpDownload)
        return QStringLiteral("Esperando o registro UDP do app…");
    return QStringLiteral("Abrindo as conexões de dados…");
}

QString LiveTestCard::elapsedText(const ProbeLiveTest& live) {
    return QString::fromStdString(Fmt::duration(live.elapsed)) + QStringLiteral(" de ") +
           QString::fromStdString(Fmt::duration(live.duration));
}

QString LiveTestCard::extraText(const ProbeLiveTest& live) {
    if (live.cpu) return QStringLiteral("CPU ") + QString::fromStdString(Fmt::percent(*live.cpu, 0));
    if (live.packets) return QString::fromStdString(Fmt::integer(*live.packets)) + QStringLiteral(" pacotes");
    return {};
}

double LiveTestCard::progress(const ProbeLiveTest& live) {
    if (!(live.duration > 0)) return 0;
    double value = live.elapsed / live.duration;
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double LiveTestCard::figureMbps(const ProbeLiveTest& live) {
    switch (live.kind) {
    case ProbeTestKind::tcpDownload:
    case ProbeTestKind::udpDownload: return live.txMbps;
    case ProbeTestKind::tcpUpload:
    case ProbeTestKind::udpUpload: return live.rxMbps;
    case ProbeTestKind::load: return live.rxMbps + live.txMbps;
    case ProbeTestKind::tcpBidir: return live.txMbps;
    case ProbeTestKind::peer: return 0;
    }
    return 0;
}

LiveTestCard::LiveTestCard(const ProbeLiveTest& live, QWidget* parent) : SurfaceBox(Kind::inset, 10, parent) {
    QVBoxLayout* stack = LiveCardParts::stack(this);

    symbol_ = new SymbolView({}, Typography::pointSize(TextStyle::callout) + 3, this);
    title_ = new TextLabel({}, this);
    title_->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    streams_ = new TextLabel({}, this);
    streams_->setLabelFont(Typography::font(TextStyle::callout));
    streams_->setTone(TextLabel::Tone::secondary);
    peer_ = LiveCardParts::addTitleRow(stack, {symbol_, title_, streams_}, this);

    waiting_ = new QWidget(this);
    auto* waitingRow = new QHBoxLayout(waiting_);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->setSpacing(8);
    waitingRow->addWidget(new ActivitySpinner(16, waiting_), 0, Qt::AlignVCenter);
    waitingText_ = new TextLabel({}, waiting_);
    waitingText_->setLabelFont(Typography::font(TextStyle::callout));
    waitingText_->setTone(TextLabel::Tone::secondary);
    waitingRow->addWidget(waitingText_, 1, Qt::AlignVCenter);
    stack->addWidget(waiting_);

    figures_ = new QWidget(this);
    auto* figures = new QHBoxLayout(figures_);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(12);
    single_ = new SpeedFigure(28, std::nullopt, {}, figures_);
    down_ = new SpeedFigure(22, "arrow.down", Theme::mark(DS::Metric::download), figures_);
    up_ = new SpeedFigure(22, "arrow.up", Theme::mark(DS::Metric::upload), figures_);
    figures->addWidget(single_, 0, Qt::AlignBottom);
    figures->addWidget(down_, 0, Qt::AlignBottom);
    figures->addWidget(up_, 0, Qt::AlignBottom);
    figures->addStretch(1);
    elapsed_ = new TextLabel({}, figures_);
    extra_ = new TextLabel({}, figures_);
    LiveCardParts::addSideLines(figures, {elapsed_, extra_});
    stack->addWidget(figures_);

    progress_ = new ProgressTrack({}, this);
    progress_->setAccessibleName(QStringLiteral("Andamento do teste"));
    stack->addWidget(progress_);

    client_ = LiveCardParts::addClientLine(stack, this);

    live_ = live;
    live_.elapsed = std::nan("");  // differs from every value, so setLive applies everything
    setLive(live);
}

void LiveTestCard::setLive(const ProbeLiveTest& live) {
    if (live == live_) return;
    live_ = live;
    const KindStyle kind = style(live.kind);
    symbol_->setSymbol(kind.symbol);
    symbol_->setColor(kind.color);
    title_->setText(kind.title);
    streams_->setText(streamsText(live.streams));
    streams_->setVisible(live.streams.has_value());
    peer_->setText(QString::fromStdString(live.peer.description()));

    const bool preparing = live.stage == ProbeLiveTest::Stage::preparing;
    waiting_->setVisible(preparing);
    waitingText_->setText(waitingText(live.kind));
    figures_->setVisible(!preparing);
    progress_->setVisible(!preparing);

    const bool bidir = live.kind == ProbeTestKind::tcpBidir;
    single_->setVisible(!bidir);
    down_->setVisible(bidir);
    up_->setVisible(bidir);
    single_->setMbps(figureMbps(live));
    down_->setMbps(live.txMbps);
    up_->setMbps(live.rxMbps);
    elapsed_->setText(elapsedText(live));
    const QString extra = extraText(live);
    extra_->setText(extra);
    extra_->setVisible(!extra.isEmpty());
    progress_->setTint(kind.color);
    progress_->setProgress(progress(live));

    LiveCardParts::showClient(client_, live.client);
    setAccessibleName(kind.title + QStringLiteral(" ") + peer_->text());
}

}  // namespace kestrava
