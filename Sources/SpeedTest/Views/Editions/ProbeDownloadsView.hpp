#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/ObserverList.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

class QGridLayout;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class ProbeSearchRounds;
class Card;
class LANSpeedModel;
class NetworkSelection;
class ProbeTagWithUpdate;
class ProbeUpdateCenter;
class TextLabel;
class ToggleSwitch;

// The probe section's page: the probes found on the network with their
// version and update state, the "Atualizar sozinho" switch, and one card per
// edition the application can save. It only presents: the probes belong to
// the LAN model, the updates to the centre and the saving to the caller. All
// of them must outlive it. While shown it repeats the LAN model's probe
// search, keyed by the chosen interface.
class ProbeDownloadsView : public PageScaffold {
    // No Q_OBJECT: moc cannot read the C++20 headers of the models.
public:
    using Sizes = std::unordered_map<ProbePackage, std::int64_t>;
    using OnExport = std::function<void(ProbePackage)>;
    // The pause before the next search; empty: the LAN model's own.
    using Pause = std::function<std::chrono::milliseconds()>;

    ProbeDownloadsView(LANSpeedModel& lan, ProbeUpdateCenter& updates, NetworkSelection& selection, Sizes sizes,
                       OnExport onExport, Pause pause = {}, QWidget* parent = nullptr);
    ~ProbeDownloadsView() override;

    // One probe's row, for tests and the host. The rows share one grid, so
    // that their versions, badges and buttons each stand in one column.
    struct Row {
        DiscoveredProbe probe;
        TextLabel* name = nullptr;
        TextLabel* detail = nullptr;
        TextLabel* version = nullptr;
        ProbeTagWithUpdate* tag = nullptr;
        QPushButton* updateButton = nullptr;
    };
    const std::vector<Row>& rows() const { return rows_; }
    const Row* row(IPv4Address address) const;
    TextLabel* emptyText() const { return empty_; }
    TextLabel* noteText() const { return note_; }
    ToggleSwitch* autoUpdateSwitch() const { return switch_; }
    Card* networkCard() const { return network_; }
    // The package cards in grid order, with their save buttons.
    const std::vector<std::pair<ProbePackage, QPushButton*>>& saveButtons() const { return saveButtons_; }
    ScreenTask* refreshTask() const { return task_; }
    int searches() const { return searches_; }

    // The package grid's columns: two, one on a page narrower than this.
    static constexpr int twoColumnWidth = 640;
    int columns() const;

    // "12,3 MB": the size as the desktop shows file sizes (decimal units).
    static QString sizeText(std::int64_t bytes);

    // True while each probe's detail reads on a line under its name.
    bool detailsBelow() const { return detailsBelow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintSaveIcons();
    void placeCards(int columns);
    void rebuildRows();
    void refreshRowStates();
    void refreshEmpty();
    void refreshSwitch();
    Row makeRow(const DiscoveredProbe& probe);
    static std::vector<QWidget*> widgetsOf(const Row& row);
    bool detailsFitBeside(int width) const;
    void placeRows(bool always);
    static constexpr int columnCount = 5;
    static constexpr int detailColumn = 1;
    static constexpr int lineGap = 2;
    static constexpr int rowGap = 8;
    QWidget* packageCard(ProbePackage package, std::int64_t size);

    LANSpeedModel& lan_;
    ProbeUpdateCenter& updates_;
    NetworkSelection& selection_;
    Sizes sizes_;
    OnExport onExport_;
    Pause pause_;
    std::vector<std::pair<int, ObserverList::Token>> lanTokens_;
    ObserverList::Token updatesToken_ = 0, selectedToken_ = 0, interfacesToken_ = 0;

    Card* network_;
    ToggleSwitch* switch_;
    TextLabel* empty_;
    QWidget* rowsBox_;
    QGridLayout* rowsGrid_;
    TextLabel* note_;
    std::vector<Row> rows_;
    std::vector<std::pair<ProbePackage, QPushButton*>> saveButtons_;
    QWidget* grid_;
    QGridLayout* cells_;
    std::vector<QWidget*> cards_;
    int columns_ = 0;
    bool detailsBelow_ = false;
    std::unique_ptr<ProbeSearchRounds> rounds_;
    ScreenTask* task_;
    int searches_ = 0;
};

}  // namespace kestrava
