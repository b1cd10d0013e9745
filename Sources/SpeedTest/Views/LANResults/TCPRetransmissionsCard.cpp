#include "SpeedTest/Views/LANResults/TCPRetransmissionsCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <vector>

#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/QualityDot.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Results/RetransmitAssessment.hpp"
#include "SpeedTest/Views/LANResults/ResultText.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"

namespace kestrava {

namespace {

using detail::ResultText;
using Side = SpeedTestResult::Side;

std::int64_t capped(std::uint64_t v) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
}

std::string rttText(double ms) { return ms < 1 ? std::string("< 1 ms") : Fmt::ms(ms); }

QWidget* badgeFor(const SpeedTestResult& r) {
    const auto worst = r.worstRetransmitPercent();
    if (!worst) return nullptr;
    const auto g = TCPRetransmissionsCard::grade(*worst, r);
    const char* text = g == Quality::excellent ? "nenhuma" : g == Quality::good ? "baixas" : "investigar";
    return new QualityBadge(g, QString::fromUtf8(text));
}

}  // namespace

bool TCPRetransmissionsCard::wired(const SpeedTestResult& r) {
    if (r.interface.kind == InterfaceKind::wifi) return false;
    if (!r.probe) return true;
    const auto facing = r.probe->facingInterface();
    return !facing || facing->kind != SpeedTestResult::ProbeInfo::NetworkInterface::Kind::wifi;
}

Quality TCPRetransmissionsCard::grade(double percent, const SpeedTestResult& r) {
    return RetransmitAssessment(percent, wired(r)).quality();
}

std::string TCPRetransmissionsCard::footnote() {
    return "Quem envia é quem retransmite: no download, o PC do Probe (estatísticas TCP do sistema dele); no upload, "
           "este computador (TCP_INFO). Critério prático no cabo: até " +
           Fmt::percent(0.1, 1) + " dos segmentos; no Wi-Fi, até " + Fmt::percent(1, 0) + " (estimativa).";
}

std::string TCPRetransmissionsCard::interpretation(const SpeedTestResult& r) {
    const auto worst = r.worstRetransmitPercent();
    if (!worst) return "Sem estatísticas de retransmissão neste teste.";
    if (*worst <= 0) return "Nenhum segmento precisou ser reenviado: o caminho entregou tudo de primeira.";
    if (*worst <= threshold(r)) return "Poucas retransmissões: normal quando o TCP leva o link ao limite.";
    if (!wired(r))
        return "No Wi-Fi, retransmissões vêm de interferência, sinal fraco ou fila no rádio; compare com um teste pelo "
               "cabo.";
    std::string text =
        "Acima de " + Fmt::percent(0.1, 1) +
        " no cabo: vale investigar cabo, conectores e portas do switch (troque o cabo e repita o teste).";
    const auto mac = r.interface.linkSpeedBitsPerSecond;
    const auto facing = r.probe ? r.probe->facingInterface() : std::nullopt;
    const auto far = facing ? facing->linkBitsPerSecond() : std::nullopt;
    if (mac && far && *mac != *far)
        text += " Os links têm velocidades diferentes (" + Fmt::linkSpeed(*mac) + " aqui, " + Fmt::linkSpeed(*far) +
                " no PC): o switch descarta o excesso do lado mais rápido, e isso também gera retransmissões.";
    return text;
}

std::string TCPRetransmissionsCard::detail(const std::optional<SpeedTestResult::Transfer>& transfer) {
    if (!transfer) return "não medido";
    if (!transfer->tcp) return "sem estatísticas TCP";
    const auto& tcp = *transfer->tcp;
    std::vector<std::string> parts;
    if (tcp.retransmitPackets) {
        const auto resent = capped(*tcp.retransmitPackets);
        std::string count = Fmt::integer(resent) + (resent == 1 ? " segmento reenviado" : " segmentos reenviados");
        if (tcp.sentPackets) count += " de " + Fmt::integer(capped(*tcp.sentPackets));
        parts.push_back(std::move(count));
    } else if (tcp.retransmitBytes) {
        parts.push_back(Fmt::bytes(*tcp.retransmitBytes) + " reenviados");
    } else {
        parts.emplace_back(tcp.source == Side::probe ? "o sistema do Probe não informou" : "o sistema não informou");
    }
    if (tcp.rttAvgMs) {
        std::string rtt = "RTT TCP médio " + rttText(*tcp.rttAvgMs);
        if (tcp.rttMinMs) rtt += " (mín. " + rttText(*tcp.rttMinMs) + ")";
        parts.push_back(std::move(rtt));
    }
    parts.push_back(std::string("medido ") + (tcp.source == Side::probe    ? "no PC do Probe"
                                              : tcp.source == Side::origin ? "na origem"
                                                                           : "neste computador"));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? " · " : "") + parts[i];
    return out;
}

TCPRetransmissionsCard::TCPRetransmissionsCard(const SpeedTestResult& r, QWidget* parent)
    : Card(QStringLiteral("Retransmissões TCP"), "arrow.triangle.2.circlepath", 16, badgeFor(r), parent) {
    badge_ = qobject_cast<QualityBadge*>(accessory());
    addContent(row(r, SpeedDirection::download));
    addContent(row(r, SpeedDirection::upload));
    addContent(ResultText::label(ResultText::q(interpretation(r)), TextStyle::callout, TextLabel::Tone::secondary, true,
                                 this));
    addContent(
        ResultText::label(ResultText::q(footnote()), TextStyle::caption2, TextLabel::Tone::tertiary, true, this));
}

QString TCPRetransmissionsCard::value(SpeedDirection d) const { return values_[static_cast<int>(d)]->text(); }

QString TCPRetransmissionsCard::detailText(SpeedDirection d) const { return details_[static_cast<int>(d)]->text(); }

QWidget* TCPRetransmissionsCard::row(const SpeedTestResult& r, SpeedDirection d) {
    const bool down = d == SpeedDirection::download;
    const auto& transfer = down ? r.download : r.upload;
    const auto stacked = ResultText::stack(this, 3);
    QWidget* box = stacked.first;
    QVBoxLayout* column = stacked.second;
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    const QFont font = Typography::font(TextStyle::callout, QFont::Medium);
    const std::string title = std::string(down ? "Download (" : "Upload (") + ResultText::sender(r, d) + " → " +
                              ResultText::receiver(r, d) + ")";
    line->addWidget(ResultText::directionLabel(ResultText::q(title), d, font, box));
    line->addStretch(1);
    const auto measured = transfer && transfer->tcp ? transfer->tcp->retransmitPercent() : std::nullopt;
    const bool known = measured.has_value();
    const double percent = measured.value_or(0);
    auto* value = new TextLabel(known ? ResultText::q(FigureText::retransmit(percent)) : QStringLiteral("—"), box);
    value->setLabelFont(known ? Typography::font(TextStyle::callout, QFont::DemiBold) : font);
    value->setTabularDigits(true);
    if (!known) value->setTone(TextLabel::Tone::secondary);
    line->addWidget(value);
    if (known) line->addWidget(new QualityDot(grade(percent, r), box), 0, Qt::AlignVCenter);
    column->addLayout(line);
    // Wrapped, so in the font's own digits: a label lays its lines out at
    // those widths, and wider equal-width digits would run past its edge.
    auto* detailLabel =
        ResultText::label(ResultText::q(detail(transfer)), TextStyle::caption, TextLabel::Tone::secondary, true, box);
    column->addWidget(detailLabel);
    values_[static_cast<int>(d)] = value;
    details_[static_cast<int>(d)] = detailLabel;
    box->setAccessibleName(ResultText::q(title) + " " + value->text() + ", " + detailLabel->text());
    return box;
}

}  // namespace kestrava
