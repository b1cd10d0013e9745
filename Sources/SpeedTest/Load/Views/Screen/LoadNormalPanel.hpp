#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "DesignSystem/Card.hpp"

class QPushButton;
class QVariantAnimation;

namespace kestrava {

class LoadModelWatch;
class LoadStepBadge;
class LoadTestModel;
class TextLabel;

// The Normal panel: the target of simultaneous connections, large, with
// fixed increments and a reset, the limit line, and the four steps of a
// Normal run ticked off as the model reports them.
class LoadNormalPanel : public Card {
    Q_OBJECT
public:
    explicit LoadNormalPanel(LoadTestModel& model, QWidget* parent = nullptr);
    ~LoadNormalPanel() override;
    TextLabel* targetLabel() const { return target_; }
    TextLabel* progressLabel() const { return progress_; }
    TextLabel* maximumLabel() const { return maximum_; }
    const std::vector<QPushButton*>& incrementButtons() const { return increments_; }
    QPushButton* resetButton() const { return reset_; }
    const std::array<LoadStepBadge*, 4>& stepBadges() const { return badges_; }
    const std::array<TextLabel*, 4>& stepLabels() const { return texts_; }
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    LoadTestModel& model_;
    TextLabel* progress_;
    TextLabel* target_;
    // The target counts to a new value over half a second; what it shows now.
    QVariantAnimation* counting_;
    std::optional<std::int64_t> shownTarget_;
    std::vector<QPushButton*> increments_;
    QPushButton* reset_;
    TextLabel* maximum_;
    std::array<LoadStepBadge*, 4> badges_{};
    std::array<TextLabel*, 4> texts_{};
    std::unique_ptr<LoadModelWatch> watch_;
};

}  // namespace kestrava
