#pragma once
#include <QWidget>
#include <functional>

#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

namespace kestrava {

class ProbeSetupPanel;

// The probe setup panel set apart inside the target card: inset on a
// rounded rectangle in a faint LAN tint with a fine outline of the same tint.
class ProbeSetupBlock : public QWidget {
    Q_OBJECT
public:
    explicit ProbeSetupBlock(std::function<void(ProbePackage)> onExportProbe, QWidget* parent = nullptr);

    static constexpr int inset = 12;
    static constexpr double cornerRadius = 10;
    static constexpr double fillOpacity = 0.07;
    static constexpr double strokeOpacity = 0.22;

    ProbeSetupPanel* panel() const { return panel_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ProbeSetupPanel* panel_;
};

}  // namespace kestrava
