#pragma once
#include <optional>
#include <string>
#include "DesignSystem/MenuButton.hpp"

#include "Base/ObserverList.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

class QMenu;

namespace kestrava {

class LANSpeedModel;

// Who measures against the destination: this computer, or another probe of
// the network (the probe-to-probe test). It follows the LAN model and acts
// only through it.
class OriginMenu : public MenuButton {
    Q_OBJECT
public:
    OriginMenu(LANSpeedModel& model, std::optional<IPv4Address> destination, bool disabled, QWidget* parent = nullptr);
    ~OriginMenu() override;

    void setDestination(std::optional<IPv4Address> destination);
    void setDisabledByOwner(bool disabled);

    // The text of one probe's entry.
    static std::string title(const DiscoveredProbe& probe);
    static constexpr const char* help =
        "Quem mede contra o destino: este computador ou outro Probe da rede. No teste entre Probes, o tráfego passa só "
        "entre os dois; o computador comanda e mostra.";

    QMenu* entries() const { return menu_; }
    // Rebuilds the label and the entries from the model.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    LANSpeedModel& model_;
    std::optional<IPv4Address> destination_;
    bool disabledByOwner_;
    QMenu* menu_;
    std::vector<std::pair<int, ObserverList::Token>> tokens_;
};

}  // namespace kestrava
