#include "SpeedTest/Views/LANResults/LANResultSections.hpp"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "SpeedTest/Views/LANResults/LinkUsageCard.hpp"
#include "SpeedTest/Views/LANResults/ProbeCPUNotice.hpp"
#include "SpeedTest/Views/LANResults/ProbePeerCard.hpp"
#include "SpeedTest/Views/LANResults/TCPRetransmissionsCard.hpp"
#include "SpeedTest/Views/LANResults/UDPQualityCard.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/LANDetailsCard.hpp"
#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"

namespace kestrava {

namespace {

// Two cards sharing a row equally, aligned to the top; `rows` keeps the
// row's layout so that a narrow page can stack the two.
QWidget* pair(QWidget* left, QWidget* right, QWidget* parent, std::vector<QBoxLayout*>& rows) {
    auto* row = new QWidget(parent);
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Equal halves whatever the contents would ask for; texts wrap inside.
    for (QWidget* card : {left, right}) {
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(card->sizePolicy().hasHeightForWidth());
        card->setSizePolicy(policy);
        layout->addWidget(card, 1, Qt::AlignTop);
    }
    rows.push_back(layout);
    return row;
}

}  // namespace

bool LANResultSections::showsCPUNotice(const SpeedTestResult& r) {
    const auto average = r.probeCPUAverage();
    return average && *average >= SpeedTestResult::probeCPUWarningPercent;
}

LANResultSections::LANResultSections(const SpeedTestResult& r, const std::optional<SpeedTestResult>& previous,
                                     bool isFromHistory, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new SpeedSummaryCard(r, previous, isFromHistory, this));
    if (showsCPUNotice(r)) column->addWidget(new ProbeCPUNotice(*r.probeCPUAverage(), r.probeCPUMax(), this));
    if (showsLinkUsage(r)) column->addWidget(new LinkUsageCard(r, this));
    column->addWidget(pair(new BufferbloatCard(r), new LANDetailsCard(r), this, rows_));
    if (r.isProbe()) {
        column->addWidget(pair(new TCPRetransmissionsCard(r), new UDPQualityCard(r), this, rows_));
        column->addWidget(new ProbePeerCard(*r.probe, this));
    }
    column->addStretch(1);
    placeRows();
}

void LANResultSections::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

void LANResultSections::placeRows() {
    const bool stacked = width() < stackBelow;
    for (auto* row : rows_) row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool LANResultSections::isStacked() const {
    return !rows_.empty() && rows_.front()->direction() == QBoxLayout::TopToBottom;
}

}  // namespace kestrava
