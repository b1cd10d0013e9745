#pragma once
#include <QColor>
#include <functional>
#include "DesignSystem/MenuButton.hpp"

#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

class QMenu;

namespace kestrava {

// "Salvar o Probe…": one item per probe edition; choosing one hands the
// edition to the owner, which saves the package. Nothing is saved here.
class ProbeExportMenu : public MenuButton {
    Q_OBJECT
public:
    using OnExport = std::function<void(ProbePackage)>;

    explicit ProbeExportMenu(OnExport onExport, QWidget* parent = nullptr);

    static constexpr const char* help =
        "Salvar o Kestrava Probe para copiar no PC, no aparelho com Linux, em outro Mac ou no celular Android";
    QMenu* entries() const { return menu_; }
    // The colour the icon was last drawn in.
    QColor iconColor() const { return iconColor_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    OnExport onExport_;
    QMenu* menu_;
    QColor iconColor_;
};

}  // namespace kestrava
