#include "SpeedTest/Views/LANResults/UDPQualityCard.hpp"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/LANResults/ResultText.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedNarrative.hpp"

namespace kestrava {

namespace {

using detail::ResultText;

QWidget* badgeFor(const SpeedTestResult& r) {
    std::optional<Quality> worst;
    for (const auto* q : {&r.udpUpload, &r.udpDownload})
        if (*q)
            if (const auto g = (*q)->quality()) worst = worst ? std::min(*worst, *g) : *g;
    if (!worst) return nullptr;
    return new QualityBadge(*worst);
}

}  // namespace

std::string UDPQualityCard::rateText(const SpeedTestResult::UDPQuality& q) {
    std::string text = Fmt::speed(q.requestedMbps) + " pedidos, " + Fmt::integer(q.packetSize) + " bytes";
    if (q.mbps) text = Fmt::speed(*q.mbps) + " de " + text;
    return text;
}

std::string UDPQualityCard::lossText(const SpeedTestResult::UDPQuality& q) {
    std::optional<double> loss;
    if (q.sent >= 1) loss = static_cast<double>(std::max<std::int64_t>(q.lost, 0)) / static_cast<double>(q.sent) * 100;
    return FigureText::udpLoss(loss) + " (" + Fmt::integer(q.lost) + " de " + Fmt::integer(q.sent) + ")";
}

UDPQualityCard::UDPQualityCard(const SpeedTestResult& r, QWidget* parent)
    : Card(QStringLiteral("Qualidade UDP (voz e vídeo)"), "waveform", 16, badgeFor(r), parent) {
    badge_ = qobject_cast<QualityBadge*>(accessory());
    if (!r.udpUpload && !r.udpDownload) {
        addContent(
            ResultText::label(QString::fromUtf8(notDone), TextStyle::callout, TextLabel::Tone::secondary, true, this));
    } else {
        auto* columns = new QWidget(this);
        auto* row = new QBoxLayout(QBoxLayout::LeftToRight, columns);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(makeColumn(r, SpeedDirection::upload, r.udpUpload), 1);
        auto* divider = new QFrame(columns);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        row->addWidget(divider);
        pairLayout_ = row;
        divider_ = divider;
        row->addWidget(makeColumn(r, SpeedDirection::download, r.udpDownload), 1);
        addContent(columns);
        for (const auto& sentence : SpeedNarrative::probeQualitySentences(r))
            if (sentence.rfind("UDP", 0) == 0) {
                addContent(ResultText::label(ResultText::q(sentence), TextStyle::callout, TextLabel::Tone::secondary,
                                             true, this));
                break;
            }
    }
    addContent(
        ResultText::label(QString::fromUtf8(footnote), TextStyle::caption2, TextLabel::Tone::tertiary, true, this));
}

void UDPQualityCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    placeColumns();
}

// The two directions side by side where each half has room for its figures,
// one under the other on a narrow card.
void UDPQualityCard::placeColumns() {
    if (!pairLayout_) return;
    const bool stacked = width() < stackBelow;
    pairLayout_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    divider_->setFrameShape(stacked ? QFrame::HLine : QFrame::VLine);
}

bool UDPQualityCard::isStacked() const { return pairLayout_ && pairLayout_->direction() == QBoxLayout::TopToBottom; }

QWidget* UDPQualityCard::makeColumn(const SpeedTestResult& r, SpeedDirection d,
                                    const std::optional<SpeedTestResult::UDPQuality>& q) {
    const auto stacked = ResultText::stack(this, 8);
    QWidget* box = stacked.first;
    QVBoxLayout* column = stacked.second;
    const std::string title = ResultText::sender(r, d) + " → " + ResultText::receiver(r, d);
    column->addWidget(
        ResultText::directionLabel(ResultText::q(title), d, Typography::font(TextStyle::callout, QFont::DemiBold), box),
        0, Qt::AlignLeft);
    if (!q) {
        column->addWidget(ResultText::label(QStringLiteral("não medido"), TextStyle::callout,
                                            TextLabel::Tone::secondary, false, box));
    } else {
        // One row per key, the keys in a column of their own width and the
        // values wrapping: the column is half a card wide.
        const QFontMetrics metrics(Typography::font(TextStyle::callout));
        const int keyWidth = metrics.horizontalAdvance(QStringLiteral("Fora de ordem")) + 4;
        auto add = [&](const char* key, const std::string& value) {
            auto* line = new QHBoxLayout;
            line->setSpacing(12);
            auto* name =
                ResultText::label(QString::fromUtf8(key), TextStyle::callout, TextLabel::Tone::secondary, false, box);
            name->setFixedWidth(keyWidth);
            line->addWidget(name, 0, Qt::AlignTop);
            // Wrapped: the font's own digits, which the lines are laid out in.
            auto* shown =
                ResultText::label(ResultText::q(value), TextStyle::callout, TextLabel::Tone::primary, true, box);
            line->addWidget(shown, 1);
            column->addLayout(line);
            ++rows_[static_cast<int>(d)];
        };
        add("Jitter", Fmt::ms(q->jitterMs));
        add("Perda", lossText(*q));
        add("Fora de ordem", Fmt::integer(q->outOfOrder));
        add("Duplicados", Fmt::integer(q->duplicates));
        add("Recebido", rateText(*q));
    }
    column->addStretch(1);
    columns_[static_cast<int>(d)] = box;
    return box;
}

}  // namespace kestrava
