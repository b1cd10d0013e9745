#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "LanCore/Interfaces/HostSuggestion.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"
#include "SpeedTest/Model/LAN/LANTypes.hpp"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kestrava {

class LANSpeedModel;
class ManualProbeStatusLine;
class ModelWatch;
class SymbolView;
class TextLabel;

// The body of the other-target popover: a probe by IP, an OpenSpeedTest
// server, the recent targets and the devices of the network. What is typed
// lives in the model; only the device list's expansion is kept here.
class AdvancedTargetSection : public QWidget {
    Q_OBJECT
public:
    AdvancedTargetSection(LANSpeedModel& model, std::vector<HostSuggestion> suggestions,
                          std::optional<NetworkContext> context, std::function<void()> start,
                          QWidget* parent = nullptr);
    ~AdvancedTargetSection() override;

    void setSuggestions(std::vector<HostSuggestion> suggestions);
    void setContext(std::optional<NetworkContext> context);
    // Back to a collapsed list and no focused field, as on each presentation.
    void reset();

    QAbstractButton* modeHeader(LANTargetMode mode) const;
    QLineEdit* manualField() const { return manual_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* portField() const { return port_; }
    QCheckBox* https() const { return https_; }
    TextLabel* prefixLabel() const { return prefix_; }
    TextLabel* issueLine() const { return issue_; }
    QWidget* issueRow() const { return issueRow_; }
    SymbolView* issueSymbol() const { return issueSymbol_; }
    QPushButton* entrySwitch() const { return switch_; }
    ManualProbeStatusLine* statusLine() const { return status_; }
    const std::vector<QPushButton*>& recentChips() const { return chips_; }
    const std::vector<QPushButton*>& deviceRows() const { return rows_; }
    QPushButton* expandButton() const { return expand_; }
    QWidget* recentsRow() const { return recents_; }
    QWidget* devicesColumn() const { return devices_; }
    // The context menu of a chip, with its "Esquecer" entry.
    void forgetMenu(std::size_t chip, const QPoint& global);

private:
    void refresh();
    void rebuildRecents();
    void rebuildDevices();
    QLineEdit* field(const char* placeholder, int width, const char* help, const char* accessible);

    LANSpeedModel& model_;
    std::vector<HostSuggestion> suggestions_;
    std::optional<NetworkContext> context_;
    std::function<void()> start_;
    bool showsAllSuggestions_ = false;

    QButtonGroup* modes_;
    QPushButton* manualHeader_;
    QPushButton* ostHeader_;
    QLineEdit* manual_;
    ManualProbeStatusLine* status_;
    TextLabel* prefix_;
    QLineEdit* address_;
    QLineEdit* port_;
    QCheckBox* https_;
    QWidget* issueRow_;
    SymbolView* issueSymbol_;
    TextLabel* issue_;
    QPushButton* switch_;
    QWidget* recents_;
    QScrollArea* chipScroll_;
    QWidget* devices_;
    QVBoxLayout* deviceList_;
    QPushButton* expand_ = nullptr;
    std::vector<QPushButton*> chips_;
    std::vector<QPushButton*> rows_;
    std::optional<std::vector<LANTarget>> shownRecents_;
    std::optional<std::pair<std::vector<HostSuggestion>, bool>> shownDevices_;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
