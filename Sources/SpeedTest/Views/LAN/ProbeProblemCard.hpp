#pragma once
#include <QWidget>
#include <functional>

#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

namespace kestrava {

class InlineNotice;
class ProbeSetupPanel;

// Why a test against a probe could not run, with a retry and, when no
// working probe answers at that address, how to prepare one.
class ProbeProblemCard : public QWidget {
    Q_OBJECT
public:
    ProbeProblemCard(const ProbeProblem& problem, std::function<void(ProbePackage)> onExportProbe,
                     std::function<void()> retry, QWidget* parent = nullptr);

    InlineNotice* notice() const { return notice_; }
    // Only for the problems that suggest setting a probe up.
    ProbeSetupPanel* setupPanel() const { return setup_; }

private:
    InlineNotice* notice_;
    ProbeSetupPanel* setup_ = nullptr;
};

}  // namespace kestrava
