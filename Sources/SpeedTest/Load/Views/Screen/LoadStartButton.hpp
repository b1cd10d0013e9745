#pragma once
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SpeedTest/Load/Views/Screen/Logic/LoadStartButtonState.hpp"

namespace kestrava {

class LoadModelWatch;
class LoadTestModel;

// The large button that starts a load test, stops a running one and, after a
// result, starts a new one. What a press does is what the button shows.
class LoadStartButton : public QPushButton {
    Q_OBJECT
public:
    LoadStartButton(LoadTestModel& model, bool disabled, std::function<void()> start, bool compact,
                    bool stopsWithEscape, QWidget* parent = nullptr);
    ~LoadStartButton() override;
    // `reason` is why no start is possible; it becomes the tooltip of the
    // disabled button.
    void setDisabledByOwner(bool disabled, std::optional<std::string> reason = std::nullopt);
    // Esc while a test runs: stops it and answers true.
    bool escape();
    const LoadStartButtonState& state() const { return state_; }
    void refresh();

private:
    void press();

    LoadTestModel& model_;
    bool disabled_;
    std::optional<std::string> reason_;
    std::function<void()> start_;
    bool compact_;
    bool stopsWithEscape_;
    LoadStartButtonState state_;
    std::unique_ptr<LoadModelWatch> watch_;
};

}  // namespace kestrava
