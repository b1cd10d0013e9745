#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "SpeedTest/Views/Target/Logic/TestOptionsSummary.hpp"

class QComboBox;
class QPushButton;

namespace kestrava {

class LANSpeedModel;
class ModelWatch;
class ToggleSwitch;

// The form of the test options; every change goes straight to the model.
class TestOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TestOptionsPanel(LANSpeedModel& model, QWidget* parent = nullptr);
    ~TestOptionsPanel() override;

    static TestOptionValues values(const LANSpeedModel& model);
    // Calls back whenever an option, the running state or the target mode changes.
    static std::unique_ptr<ModelWatch> watchOptions(LANSpeedModel& model, const std::function<void()>& callback);
    void restoreDefaults();

    QComboBox* duration() const { return duration_; }
    QComboBox* connections() const { return connections_; }
    ToggleSwitch* udp() const { return udp_; }
    QComboBox* rate() const { return rate_; }
    QComboBox* packet() const { return packet_; }
    QComboBox* udpDuration() const { return udpDuration_; }
    QPushButton* restore() const { return restore_; }

private:
    void refresh();

    LANSpeedModel& model_;
    QComboBox* duration_;
    QComboBox* connections_;
    ToggleSwitch* udp_;
    QComboBox* rate_;
    QComboBox* packet_;
    QComboBox* udpDuration_;
    QPushButton* restore_;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
