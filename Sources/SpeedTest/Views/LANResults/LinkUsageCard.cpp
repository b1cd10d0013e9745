#include "SpeedTest/Views/LANResults/LinkUsageCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/LANResults/LinkBar.hpp"
#include "SpeedTest/Views/LANResults/ResultText.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedNarrative.hpp"

namespace kestrava {

namespace {

using detail::ResultText;

QWidget* accessoryFor(const SpeedTestResult& r) {
    const auto link = r.effectiveLinkBitsPerSecond();
    if (!link) return nullptr;
    std::string text = "link de " + Fmt::linkSpeed(*link);
    if (r.linkLimitedByProbe()) text += " (o do PC do Probe, o menor dos dois)";
    return ResultText::label(ResultText::q(text), TextStyle::caption, TextLabel::Tone::secondary, false, nullptr);
}

}  // namespace

double LinkUsageCard::maximumFraction(const SpeedTestResult& r) noexcept {
    if (r.interface.kind == InterfaceKind::wifi) return 1;
    return SpeedNarrative::tcpMaximumPercent(r.interface.mtu) / 100;
}

LinkUsageCard::LinkUsageCard(const SpeedTestResult& r, QWidget* parent)
    : Card(QStringLiteral("Uso do link"), "cable.connector.horizontal", 16, accessoryFor(r), parent) {
    const auto link = r.effectiveLinkBitsPerSecond();
    if (link && *link > 0) {
        for (auto d : allSpeedDirections)
            if (const auto percent = r.linkUtilizationPercent(d)) addContent(makeBar(r, d, *percent));
        if (const auto percent = r.linkUtilizationPercent()) {
            message_ = ResultText::label(ResultText::q(SpeedNarrative::linkSentence(*percent, r)), TextStyle::callout,
                                         TextLabel::Tone::secondary, true, this);
            addContent(message_);
        } else if (passesTheLink(r, *link)) {
            message_ = ResultText::label(ResultText::q(overLinkText(*link)), TextStyle::callout,
                                         TextLabel::Tone::secondary, true, this);
            addContent(message_);
        }
        addContent(
            ResultText::label(QString::fromUtf8(footnote), TextStyle::caption2, TextLabel::Tone::tertiary, true, this));
        return;
    }
    const auto facing = r.probe ? r.probe->facingInterface() : std::nullopt;
    const bool probeOnWifi = facing && facing->kind == SpeedTestResult::ProbeInfo::NetworkInterface::Kind::wifi;
    const QString text = probeOnWifi
                             ? QStringLiteral(
                                   "O PC do Probe está no Wi-Fi: a taxa do rádio varia o tempo todo e não serve de "
                                   "referência para o percentual.")
                             : QStringLiteral(
                                   "O sistema não informou a velocidade do link desta interface, então não dá para "
                                   "calcular o percentual.");
    message_ = ResultText::label(text, TextStyle::body, TextLabel::Tone::secondary, true, this);
    addContent(message_);
}

bool LinkUsageCard::passesTheLink(const SpeedTestResult& r, std::uint64_t link) {
    if (link == 0) return false;
    for (const auto mbps : {r.downloadMbps(), r.uploadMbps()})
        if (mbps && *mbps / (static_cast<double>(link) / 1'000'000.0) * 100 > FigureText::credibleLinkShare)
            return true;
    return false;
}

std::string LinkUsageCard::overLinkText(std::uint64_t link) {
    return "A velocidade medida passa da taxa informada para o link (" + Fmt::linkSpeed(link) +
           "): essa taxa não é a capacidade real, então não dá para calcular o percentual.";
}

LinkBar* LinkUsageCard::bar(SpeedDirection direction) const {
    return direction == SpeedDirection::download ? download_ : upload_;
}

QWidget* LinkUsageCard::makeBar(const SpeedTestResult& r, SpeedDirection d, double percent) {
    const auto stacked = ResultText::stack(this, 4);
    QWidget* box = stacked.first;
    QVBoxLayout* column = stacked.second;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const QFont font = Typography::font(TextStyle::callout, QFont::Medium);
    const bool down = d == SpeedDirection::download;
    row->addWidget(
        ResultText::directionLabel(down ? QStringLiteral("Download") : QStringLiteral("Upload"), d, font, box));
    row->addStretch(1);
    const std::string value =
        Fmt::speed(down ? r.downloadMbps() : r.uploadMbps()) + " · " + FigureText::linkShare(percent);
    auto* figure = new TextLabel(ResultText::q(value), box);
    figure->setLabelFont(font);
    figure->setTabularDigits(true);
    row->addWidget(figure);
    column->addLayout(row);

    const bool wired = r.interface.kind != InterfaceKind::wifi;
    const double fraction = maximumFraction(r);
    auto* bar = new LinkBar(ResultText::metricColor(d), percent / 100,
                            wired ? std::optional<double>(fraction) : std::nullopt, box);
    if (bar->markView())
        bar->markView()->setToolTip(ResultText::q("Máximo prático do TCP: " + Fmt::percent(fraction * 100, 1)));
    column->addWidget(bar);
    (down ? download_ : upload_) = bar;
    box->setAccessibleName(ResultText::q((down ? "Download " : "Upload ") + value));
    return box;
}

}  // namespace kestrava
