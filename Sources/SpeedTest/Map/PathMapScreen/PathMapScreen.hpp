#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/ObserverList.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"

class QComboBox;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace kestrava {

class ProbeSearchRounds;
class ActivitySpinner;
class LANSpeedModel;
class NetworkSelection;
class OriginMenu;
class PathMapModel;
class PathMapSection;
class ProbeTagWithUpdate;
class ProbeUpdateCenter;
class TextLabel;
class UserDefaults;

// The page on which the user maps the path to a probe: a view over the
// path-map model and the LAN model's probes (all must outlive it). While
// shown it refreshes the probe list on its own, quietly, and never while a
// LAN test or a mapping runs.
class PathMapScreen : public PageScaffold {
    // No Q_OBJECT: moc cannot read the C++20 headers of the models.
public:
    static constexpr const char* selectedProbeKey = "pathMap.selectedProbe";
    static constexpr const char* explanation =
        "Deste computador até o PC (ou aparelho) com o Kestrava Probe: o Wi-Fi ou o cabo deste computador, o roteador "
        "e o ponto de acesso, os roteadores do meio (quando o Probe está em outra rede) e a placa do Probe, com o "
        "sinal, a taxa física, os links negociados e o tempo de cada trecho. No fim, o gargalo provável e o que dá "
        "para melhorar. Leva uns segundos quando tudo responde e até cerca de um minuto quando o roteador ou o Probe não "
        "respondem; não usa senhas.";

    // The pauses of the discovery loop.
    struct Pacing {
        std::chrono::milliseconds fast{std::chrono::seconds(5)};
        std::chrono::milliseconds slow{std::chrono::seconds(15)};
    };

    PathMapScreen(PathMapModel& model, LANSpeedModel& lan, NetworkSelection& selection, UserDefaults& defaults,
                  ProbeUpdateCenter* updates = nullptr, QWidget* parent = nullptr);
    PathMapScreen(PathMapModel& model, LANSpeedModel& lan, NetworkSelection& selection, UserDefaults& defaults,
                  ProbeUpdateCenter* updates, Pacing pacing, QWidget* parent = nullptr);
    ~PathMapScreen() override;

    // The remembered probe when listed, else the LAN model's, else the first.
    std::optional<DiscoveredProbe> selectedProbe() const;
    std::string selectedProbeText() const;
    void chooseProbe(const DiscoveredProbe& probe);
    // Maps the chosen probe on the selection's interface; nothing without both.
    void startMapping();
    std::chrono::milliseconds nextPause() const;

    QComboBox* picker() const { return picker_; }
    TextLabel* statusText() const { return status_; }
    ProbeTagWithUpdate* tag() const { return tag_; }
    OriginMenu* originMenu() const { return origin_; }
    TextLabel* mappingText() const { return mapping_; }
    ActivitySpinner* spinner() const { return spinner_; }
    QPushButton* mapButton() const { return button_; }
    QWidget* errorNotice() const { return error_; }
    PathMapSection* section() const { return section_; }
    QWidget* explanationCard() const { return explanationCard_; }
    ScreenTask* discovery() const { return task_; }

    // Below the probe row: the spinner and the phase while a mapping runs,
    // and the map button when the row is too narrow for it.
    QWidget* lowerRow() const { return lowerBox_; }

    // Narrower than this, the map button leaves the probe row for the row below.
    static constexpr int narrowWidth = 640;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();
    void refresh();
    void refreshPicker();
    void refreshResult();
    void refreshError();
    // The chosen probe's chip: the LAN screen's rule, with this screen's mapping.
    ProbeStatusBadge::State tagState(const DiscoveredProbe& probe) const;

    PathMapModel& model_;
    LANSpeedModel& lan_;
    NetworkSelection& selection_;
    UserDefaults& defaults_;
    ProbeUpdateCenter* updates_;
    Pacing pacing_;
    std::vector<std::pair<int, ObserverList::Token>> modelTokens_, lanTokens_;
    ObserverList::Token selectedToken_ = 0, interfacesToken_ = 0;

    QHBoxLayout* row_;
    QWidget* lowerBox_;
    QHBoxLayout* lower_;
    TextLabel* status_;
    QComboBox* picker_;
    ProbeTagWithUpdate* tag_ = nullptr;
    OriginMenu* origin_;
    ActivitySpinner* spinner_;
    TextLabel* mapping_;
    QPushButton* button_;
    QWidget* errorBox_;
    QVBoxLayout* errorSlot_;
    QWidget* resultBox_;
    QWidget* error_ = nullptr;
    QVBoxLayout* resultSlot_;
    PathMapSection* section_ = nullptr;
    QWidget* explanationCard_ = nullptr;
    std::unique_ptr<ProbeSearchRounds> rounds_;
    ScreenTask* task_;
    std::vector<DiscoveredProbe> listed_;
    std::optional<DiscoveredProbe> tagged_;
    std::optional<ProbeStatusBadge::State> taggedState_;
    std::optional<std::string> errorShown_;
    bool mapChanged_ = false;
};

}  // namespace kestrava
