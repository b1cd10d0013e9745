#include "ProbeMenuBar/Views/LoadTestCard.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/ProgressTrack.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeMenuBar/Views/LiveCardParts.hpp"
#include "ProbeMenuBar/Views/PanelFonts.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace kestrava {
using detail::LiveCardParts;
using detail::PanelFonts;

namespace {
QString integer(std::int64_t value) { return QString::fromStdString(Fmt::integer(value)); }
QString count(std::uint64_t value) { return integer(LoadTestCard::clampedCount(value)); }
}  // namespace

std::int64_t LoadTestCard::clampedCount(std::uint64_t value) noexcept {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > largest ? largest : value);
}

QString LoadTestCard::connectionsWord(std::int64_t active) {
    return active == 1 ? QStringLiteral("conexão") : QStringLiteral("conexões");
}

QString LoadTestCard::peakText(const ProbeLiveLoad& load) {
    return QStringLiteral("pico ") + integer(load.peakActive) + QStringLiteral(" de ") + integer(load.maxConnections);
}

QString LoadTestCard::resourceText(const ProbeLiveLoad& load) {
    QStringList parts;
    if (load.cpu) parts << QStringLiteral("CPU ") + QString::fromStdString(Fmt::percent(*load.cpu, 0));
    if (load.memoryMB) parts << QString::fromStdString(Fmt::number(*load.memoryMB, 0)) + QStringLiteral(" MB");
    return parts.join(QStringLiteral(" · "));
}

namespace {
struct CountRuns {
    QString head, drops, rejected;
};
CountRuns countRuns(const ProbeLiveLoad& load) {
    CountRuns runs;
    runs.head = count(load.accepted) + QStringLiteral(" aceitas · ") + count(load.closedByClient) +
                QStringLiteral(" fechadas pelo app · ");
    runs.drops = load.dropped == 1 ? QStringLiteral("1 queda") : count(load.dropped) + QStringLiteral(" quedas");
    if (load.rejected > 0) runs.rejected = QStringLiteral(" · ") + count(load.rejected) + QStringLiteral(" recusadas");
    return runs;
}
}  // namespace

QString LoadTestCard::countsText(const ProbeLiveLoad& load) {
    CountRuns runs = countRuns(load);
    return runs.head + runs.drops + runs.rejected;
}

QString LoadTestCard::countsRichText(const ProbeLiveLoad& load, const QPalette& palette) {
    CountRuns runs = countRuns(load);
    const QString secondary = Theme::secondary(palette).name(QColor::HexArgb);
    const QString attention = Theme::readable(ProbeTint::attention(), palette).name(QColor::HexArgb);
    auto span = [](const QString& color, const QString& text) {
        return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color, text.toHtmlEscaped());
    };
    QString html = span(secondary, runs.head) + span(load.dropped > 0 ? attention : secondary, runs.drops);
    if (!runs.rejected.isEmpty()) html += span(attention, runs.rejected);
    return html;
}

QString LoadTestCard::stopTitle(ProbeLiveLoad::Stage stage) {
    return stage == ProbeLiveLoad::Stage::finishing ? QStringLiteral("Encerrando…")
                                                    : QStringLiteral("Parar o Bombardeio");
}

std::pair<double, double> LoadTestCard::barValue(const ProbeLiveLoad& load) {
    if (load.maxConnections < 1)
        return {static_cast<double>(std::min<std::int64_t>(load.active, load.maxConnections)), 1};
    return {static_cast<double>(std::min(load.active, load.maxConnections)), static_cast<double>(load.maxConnections)};
}

LoadTestCard::LoadTestCard(const ProbeLiveLoad& load, std::function<void()> stop, QWidget* parent)
    : SurfaceBox(Kind::inset, 10, parent), stop_(std::move(stop)) {
    QVBoxLayout* stack = LiveCardParts::stack(this);

    auto* symbol = new SymbolView("bolt.horizontal.circle.fill", Typography::pointSize(TextStyle::callout) + 3, this);
    symbol->setColor(ProbeTint::load());
    auto* name = new TextLabel(QStringLiteral("Bombardeio"), this);
    name->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    elapsed_ = new TextLabel({}, this);
    elapsed_->setLabelFont(Typography::font(TextStyle::callout));
    elapsed_->setTone(TextLabel::Tone::secondary);
    elapsed_->setTabularDigits(true);
    peer_ = LiveCardParts::addTitleRow(stack, {symbol, name, elapsed_}, this);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    auto* big = new QHBoxLayout;
    big->setSpacing(4);
    active_ = new TextLabel({}, this);
    active_->setLabelFont(PanelFonts::figure(28));
    active_->setTabularDigits(true);
    unit_ = new TextLabel({}, this);
    unit_->setLabelFont(Typography::font(TextStyle::callout));
    unit_->setTone(TextLabel::Tone::secondary);
    big->addWidget(active_, 0, Qt::AlignBottom);
    big->addWidget(unit_, 0, Qt::AlignBottom);
    figures->addLayout(big);
    figures->addStretch(1);
    peak_ = new TextLabel({}, this);
    resource_ = new TextLabel({}, this);
    LiveCardParts::addSideLines(figures, {peak_, resource_});
    stack->addLayout(figures);

    progress_ = new ProgressTrack(ProbeTint::load(), this);
    progress_->setAccessibleName(QStringLiteral("Conexões ativas em relação ao limite do Probe"));
    stack->addWidget(progress_);

    counts_ = new QLabel(this);
    counts_->setTextFormat(Qt::RichText);
    counts_->setWordWrap(true);
    counts_->setFont(Typography::font(TextStyle::caption));
    stack->addWidget(counts_);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    traffic_ = new TextLabel({}, this);
    traffic_->setLabelFont(Typography::font(TextStyle::caption));
    traffic_->setTone(TextLabel::Tone::secondary);
    traffic_->setTabularDigits(true);
    bottom->addWidget(traffic_, 0, Qt::AlignVCenter);
    bottom->addSpacing(8);
    bottom->addStretch(1);
    stopButton_ = new QPushButton(this);
    stopButton_->setIcon(QIcon(SymbolIcon::pixmap("stop.circle", ProbeTint::problem(), 14, 2)));
    stopButton_->setFont(Typography::font(TextStyle::callout));
    ButtonStyle::apply(*stopButton_, ButtonStyle::Kind::bordered);
    stopButton_->setToolTip(
        QStringLiteral("Encerra o Bombardeio agora: o Probe fecha as conexões de carga e o app recebe o resultado"));
    connect(stopButton_, &QPushButton::clicked, this, [this] {
        if (stop_) stop_();
    });
    bottom->addWidget(stopButton_, 0, Qt::AlignVCenter);
    stack->addLayout(bottom);

    client_ = LiveCardParts::addClientLine(stack, this);

    load_ = load;
    load_.elapsed = std::nan("");  // differs from every value, so setLoad applies everything
    setLoad(load);
}

void LoadTestCard::setLoad(const ProbeLiveLoad& load) {
    if (load == load_) return;
    load_ = load;
    elapsed_->setText(QStringLiteral("· ") + QString::fromStdString(Fmt::duration(load.elapsed)));
    peer_->setText(QString::fromStdString(load.peer.description()));
    active_->setText(integer(load.active));
    unit_->setText(connectionsWord(load.active));
    peak_->setText(peakText(load));
    resource_->setText(resourceText(load));
    auto [value, total] = barValue(load);
    progress_->setProgress(value, total);
    counts_->setText(countsRichText(load, palette()));
    counts_->setAccessibleName(countsText(load));
    // The traffic line reads over a few seconds, not snapshot by snapshot.
    received_.add(load.elapsed, load.rxMbps);
    sent_.add(load.elapsed, load.txMbps);
    traffic_->setText(QStringLiteral("↓ ") + QString::fromStdString(sent_.text()) + QStringLiteral(" · ↑ ") +
                      QString::fromStdString(received_.text()));
    stopButton_->setText(stopTitle(load.stage));
    stopButton_->setEnabled(load.stage == ProbeLiveLoad::Stage::running);
    LiveCardParts::showClient(client_, load.client);
    setAccessibleName(QStringLiteral("Bombardeio ") + peer_->text());
}

void LoadTestCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && counts_) counts_->setText(countsRichText(load_, palette()));
    SurfaceBox::changeEvent(event);
}

}  // namespace kestrava
