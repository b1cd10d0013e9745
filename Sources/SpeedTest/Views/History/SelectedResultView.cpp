#include "SpeedTest/Views/History/SelectedResultView.hpp"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "DesignSystem/Card.hpp"
#include "DesignSystem/Charts/ChartLegend.hpp"
#include "DesignSystem/SectionTitle.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/InternetDetailsCard.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"
#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"
#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"
#include "SpeedTest/Views/Speed/ThroughputChart.hpp"

namespace kestrava {

SelectedResultView::SelectedResultView(const SpeedTestResult& result, const std::optional<SpeedTestResult>& previous,
                                       QWidget* parent)
    : QWidget(parent), id_(result.id()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    const bool lan = result.kind() == SpeedTestKind::lan;
    stack->addWidget(new SectionTitle(
        QString::fromStdString(std::string(lan ? "Rede local" : "Internet") + " · " + Fmt::dateTime(result.date())),
        QString::fromStdString(result.targetDescription())));
    auto* grid =
        new SpeedMetricsGrid(lan ? result.targetDescription() : std::string(SpeedTestResult::internetServiceName));
    grid->setFigures(SpeedFigures(result));
    stack->addWidget(grid);
    const auto points = ThroughputPoint::points(result);
    if (!points.empty()) {
        auto* chart = new ThroughputChart;
        chart->setPoints(points, points.back().seconds);
        chart->setFixedHeight(180);
        auto* card = new Card(QStringLiteral("Vazão durante o teste"), std::string("waveform.path.ecg"), 16,
                              new ChartLegend(ThroughputChart::legendItems()));
        card->addContent(chart);
        stack->addWidget(card);
    }
    if (lan) {
        stack->addWidget(new LANResultSections(result, previous, false));
    } else {
        stack->addWidget(new SpeedSummaryCard(result, previous, false));
        auto* row = new QWidget;
        // Side by side where both have room, one under the other on a narrow page.
        pair_ = new QBoxLayout(QBoxLayout::LeftToRight, row);
        pair_->setContentsMargins(0, 0, 0, 0);
        pair_->setSpacing(16);
        for (QWidget* card : {static_cast<QWidget*>(new BufferbloatCard(result)),
                              static_cast<QWidget*>(new InternetDetailsCard(result))}) {
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(card->sizePolicy().hasHeightForWidth());
            card->setSizePolicy(policy);
            pair_->addWidget(card, 1, Qt::AlignTop);
        }
        stack->addWidget(row);
    }
}

void SelectedResultView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pair_)
        pair_->setDirection(width() < LANResultSections::stackBelow ? QBoxLayout::TopToBottom
                                                                    : QBoxLayout::LeftToRight);
}

bool SelectedResultView::isStacked() const { return pair_ && pair_->direction() == QBoxLayout::TopToBottom; }

}  // namespace kestrava
