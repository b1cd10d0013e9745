#pragma once
#include <functional>

#include "DesignSystem/Surfaces.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

namespace kestrava {

class ProbeExportMenu;
class TextLabel;

// How to update a probe on each system, with the menu that saves a probe
// edition when the host offers one.
class LoadUpdateProbeHelp : public SurfaceBox {
    Q_OBJECT
public:
    explicit LoadUpdateProbeHelp(std::function<void(ProbePackage)> onExportProbe, QWidget* parent = nullptr);
    const std::vector<TextLabel*>& lines() const { return lines_; }
    ProbeExportMenu* exportMenu() const { return menu_; }

private:
    std::vector<TextLabel*> lines_;
    ProbeExportMenu* menu_ = nullptr;
};

}  // namespace kestrava
