#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QSlider;

namespace kestrava {

class LoadModelWatch;
class LoadTestModel;
class TextLabel;

// The level of an Expert run in four ways at once: a typed number (Return
// commits), step buttons, a log-scale slider (a drag commits on release, keys
// at once) and the scale line naming the limit. Every change goes through
// the model's setLevel.
class LoadLevelControl : public QWidget {
    Q_OBJECT
public:
    // Slider positions in steps of 1/sliderSteps.
    static constexpr int sliderSteps = 10000;
    explicit LoadLevelControl(LoadTestModel& model, QWidget* parent = nullptr);
    ~LoadLevelControl() override;
    QLineEdit* field() const { return field_; }
    QSlider* slider() const { return slider_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* reachedLabel() const { return reached_; }
    TextLabel* unitLabel() const { return unit_; }
    TextLabel* limitLabel() const { return limit_; }
    const std::array<QPushButton*, 6>& stepButtons() const { return steps_; }
    const std::optional<double>& draft() const { return draft_; }
    void commitText();
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::int64_t upper() const;
    // The level the number and the slider show.
    std::int64_t target() const;
    void styleSteps();
    void placeSlider();
    void sliderMoved(int value);
    void sliderReleased();
    void showLevel(std::int64_t level);

    LoadTestModel& model_;
    TextLabel* title_;
    TextLabel* reached_;
    QLineEdit* field_;
    TextLabel* unit_;
    std::array<QPushButton*, 6> steps_{};
    std::array<std::int64_t, 6> amounts_{};
    QSlider* slider_;
    TextLabel* limit_;
    std::optional<double> draft_;
    std::int64_t shownLevel_ = -1;
    bool placing_ = false;
    std::unique_ptr<LoadModelWatch> watch_;
};

}  // namespace kestrava
