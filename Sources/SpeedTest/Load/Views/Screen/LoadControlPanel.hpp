#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrava {

class LoadExpertPanel;
class LoadModelWatch;
class LoadNormalPanel;
class LoadSegmentedChoice;
class LoadStartButton;
class LoadTestModel;

// The column of settings of the load-test screen: the panel choice, the
// Normal or the Expert panel, and the start button.
class LoadControlPanel : public QWidget {
    Q_OBJECT
public:
    LoadControlPanel(LoadTestModel& model, std::function<void()> start, bool canStart, QWidget* parent = nullptr);
    ~LoadControlPanel() override;
    // `reason` is why no start is possible, shown on the disabled button.
    void setCanStart(bool canStart, std::optional<std::string> reason = std::nullopt);
    LoadSegmentedChoice* panelPicker() const { return picker_; }
    LoadNormalPanel* normalPanel() const { return normal_; }
    LoadExpertPanel* expertPanel() const { return expert_; }
    LoadStartButton* startButton() const { return button_; }
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LoadTestModel& model_;
    LoadSegmentedChoice* picker_;
    LoadNormalPanel* normal_;
    LoadExpertPanel* expert_;
    LoadStartButton* button_;
    std::unique_ptr<LoadModelWatch> watch_;
};

}  // namespace kestrava
