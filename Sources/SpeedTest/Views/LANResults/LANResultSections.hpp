#pragma once
#include <QWidget>
#include <optional>
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"

class QBoxLayout;

namespace kestrava {

// The cards under a finished LAN test, top to bottom, for a probe result as
// well as for an OpenSpeedTest one. Stateless: rebuilt for another result.
class LANResultSections : public QWidget {
    Q_OBJECT
public:
    // Below this width the cards that share a row are stacked instead.
    static constexpr int stackBelow = 760;

    LANResultSections(const SpeedTestResult& result, const std::optional<SpeedTestResult>& previous, bool isFromHistory,
                      QWidget* parent = nullptr);

    // The probe's CPU counts as a possible bottleneck from this mean.
    static bool showsCPUNotice(const SpeedTestResult& result);
    static bool showsLinkUsage(const SpeedTestResult& result) { return result.interface.kind != InterfaceKind::wifi; }
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRows();

    std::vector<QBoxLayout*> rows_;
};

}  // namespace kestrava
