#include "SpeedTest/Views/LAN/ProbeProblemCard.hpp"

#include <QVBoxLayout>

#include "DesignSystem/InlineNotice.hpp"
#include "SpeedTest/Views/LAN/Logic/ProblemCardRules.hpp"
#include "SpeedTest/Views/LAN/SetupHelpBlock.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"

namespace kestrava {

ProbeProblemCard::ProbeProblemCard(const ProbeProblem& problem, std::function<void(ProbePackage)> onExportProbe,
                                   std::function<void()> retry, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    notice_ = new InlineNotice(ProblemCardRules::noticeKind(problem.kind()), QString::fromStdString(problem.title()),
                               QString::fromStdString(problem.message()), QStringLiteral("Tentar de novo"),
                               std::move(retry), this);
    column->addWidget(notice_);
    if (problem.suggestsSetup()) {
        // The panel's own heading names it.
        setup_ = new ProbeSetupPanel(std::move(onExportProbe));
        column->addWidget(new SetupHelpBlock(std::nullopt, setup_, this));
    }
}

}  // namespace kestrava
