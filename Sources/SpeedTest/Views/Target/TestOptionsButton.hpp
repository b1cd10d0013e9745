#pragma once
#include <QWidget>
#include <memory>

class QPushButton;

namespace kestrava {

class LANSpeedModel;
class ModelWatch;
class Popover;
class TextLabel;
class TestOptionsPanel;

// The gear button of the test options, with the summary of what differs
// from the defaults beside it.
class TestOptionsButton : public QWidget {
    Q_OBJECT
public:
    explicit TestOptionsButton(LANSpeedModel& model, QWidget* parent = nullptr);
    ~TestOptionsButton() override;

    QPushButton* button() const { return button_; }
    TextLabel* summary() const { return summary_; }
    // Open while shown; a second press closes it.
    Popover* popover() const { return popover_; }
    TestOptionsPanel* panel() const { return panel_; }
    void toggleOptions();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void paintIcon();

    LANSpeedModel& model_;
    TextLabel* summary_;
    QPushButton* button_;
    Popover* popover_ = nullptr;
    TestOptionsPanel* panel_ = nullptr;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
