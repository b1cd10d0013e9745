#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"

class QCheckBox;
class QPushButton;

namespace kestrava {

class Card;
class LoadLevelControl;
class LoadModelWatch;
class LoadOptionMenu;
class LoadSegmentedChoice;
class LoadTestModel;
class TextLabel;
class ToggleSwitch;

// The four cards of the Expert panel: what to measure with the level and
// the traffic of each connection, the automatic ramp, the network at its
// limit, and when to stop or hold. Every control edits one field of the
// model's settings; the model saves them and carries them into a run.
class LoadExpertPanel : public QWidget {
    Q_OBJECT
public:
    explicit LoadExpertPanel(LoadTestModel& model, QWidget* parent = nullptr);
    ~LoadExpertPanel() override;
    void refresh();

    LoadSegmentedChoice* modePicker() const { return mode_; }
    TextLabel* modeCaption() const { return modeCaption_; }
    LoadLevelControl* levelControl() const { return level_; }
    QWidget* concurrentOptions() const { return concurrent_; }
    QWidget* churnOptions() const { return churn_; }
    LoadOptionMenu* openRateMenu() const { return openRate_; }
    LoadSegmentedChoice* trafficPicker() const { return traffic_; }
    TextLabel* trafficCaption() const { return trafficCaption_; }
    LoadOptionMenu* holdCheckMenu() const { return holdCheck_; }
    LoadOptionMenu* requestRateMenu() const { return requestRate_; }
    LoadOptionMenu* responseSizeMenu() const { return responseSize_; }
    LoadOptionMenu* requestSizeMenu() const { return requestSize_; }
    LoadSegmentedChoice* streamDirectionPicker() const { return streamDirection_; }
    LoadOptionMenu* streamRateMenu() const { return streamRate_; }
    TextLabel* requestsTotalLabel() const { return requestsTotal_; }
    TextLabel* streamTotalLabel() const { return streamTotal_; }
    LoadOptionMenu* churnSizeMenu() const { return churnSize_; }
    Card* rampCard() const { return rampCard_; }
    ToggleSwitch* rampSwitch() const { return rampSwitch_; }
    QWidget* rampContent() const { return rampContent_; }
    LoadOptionMenu* rampStepMenu() const { return rampStep_; }
    LoadOptionMenu* rampIntervalMenu() const { return rampInterval_; }
    LoadOptionMenu* rampLimitMenu() const { return rampLimit_; }
    QWidget* holdRow() const { return holdRow_; }
    QPushButton* holdButton() const { return holdButton_; }
    TextLabel* holdStatus() const { return holdStatus_; }
    ToggleSwitch* backgroundSwitch() const { return backgroundSwitch_; }
    QWidget* backgroundContent() const { return backgroundContent_; }
    LoadOptionMenu* backgroundPercentMenu() const { return backgroundPercent_; }
    LoadSegmentedChoice* backgroundDirectionPicker() const { return backgroundDirection_; }
    QCheckBox* failureCheck() const { return failureCheck_; }
    LoadOptionMenu* failureMenu() const { return failure_; }
    QCheckBox* latencyCheck() const { return latencyCheck_; }
    LoadOptionMenu* latencyMenu() const { return latency_; }
    LoadOptionMenu* stopActionMenu() const { return stopAction_; }
    LoadOptionMenu* timeLimitMenu() const { return timeLimit_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintHoldIcon();

    void change(const std::function<void(LoadSettings&)>& edit);
    QWidget* buildFirstCard();
    QWidget* buildRampCard();
    QWidget* buildBackgroundCard();
    QWidget* buildStopCard();

    LoadTestModel& model_;
    LoadSegmentedChoice* mode_ = nullptr;
    TextLabel* modeCaption_ = nullptr;
    LoadLevelControl* level_ = nullptr;
    QWidget* concurrent_ = nullptr;
    QWidget* churn_ = nullptr;
    LoadOptionMenu* openRate_ = nullptr;
    LoadSegmentedChoice* traffic_ = nullptr;
    TextLabel* trafficCaption_ = nullptr;
    QWidget* holdRows_ = nullptr;
    QWidget* requestRows_ = nullptr;
    QWidget* streamRows_ = nullptr;
    LoadOptionMenu* holdCheck_ = nullptr;
    LoadOptionMenu* requestRate_ = nullptr;
    LoadOptionMenu* responseSize_ = nullptr;
    LoadOptionMenu* requestSize_ = nullptr;
    LoadSegmentedChoice* streamDirection_ = nullptr;
    LoadOptionMenu* streamRate_ = nullptr;
    QWidget* requestsTotalRow_ = nullptr;
    TextLabel* requestsTotal_ = nullptr;
    TextLabel* streamTotal_ = nullptr;
    LoadOptionMenu* churnSize_ = nullptr;
    Card* rampCard_ = nullptr;
    ToggleSwitch* rampSwitch_ = nullptr;
    QWidget* rampContent_ = nullptr;
    LoadOptionMenu* rampStep_ = nullptr;
    LoadOptionMenu* rampInterval_ = nullptr;
    LoadOptionMenu* rampLimit_ = nullptr;
    QWidget* holdRow_ = nullptr;
    QPushButton* holdButton_ = nullptr;
    TextLabel* holdStatus_ = nullptr;
    ToggleSwitch* backgroundSwitch_ = nullptr;
    QWidget* backgroundContent_ = nullptr;
    LoadOptionMenu* backgroundPercent_ = nullptr;
    LoadSegmentedChoice* backgroundDirection_ = nullptr;
    QCheckBox* failureCheck_ = nullptr;
    LoadOptionMenu* failure_ = nullptr;
    QCheckBox* latencyCheck_ = nullptr;
    LoadOptionMenu* latency_ = nullptr;
    LoadOptionMenu* stopAction_ = nullptr;
    LoadOptionMenu* timeLimit_ = nullptr;
    std::unique_ptr<LoadModelWatch> watch_;
};

}  // namespace kestrava
