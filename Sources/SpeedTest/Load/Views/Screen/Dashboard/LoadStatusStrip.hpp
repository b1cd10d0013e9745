#pragma once
#include <QWidget>
#include <optional>

#include "LanCore/Formatting/Quality.hpp"

class QBoxLayout;

namespace kestrava {

class LoadStatusChip;
class LoadTestModel;
class StatusDot;
class TextLabel;

// The one-line banner over the live dashboard: what the run does now, how
// long it has run against its limit and towards which probe, and the chips
// of the background load, the highest stable level and the breaking point.
class LoadStatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit LoadStatusStrip(QWidget* parent = nullptr);

    // Reads the model again.
    void refresh(const LoadTestModel& model);
    // A control of the owner's at the strip's trailing end, after the chips
    // (beside the texts when the chips take a line of their own). Its
    // visibility stays the owner's; the strip takes it over as a child.
    void setAccessory(QWidget* accessory);
    QWidget* accessory() const { return accessory_; }

    // The grade whose colour the dot takes; none for the secondary colour.
    std::optional<Quality> dotQuality() const { return dotQuality_; }
    StatusDot* dot() const { return dot_; }
    TextLabel* title() const { return title_; }
    TextLabel* detail() const { return detail_; }
    LoadStatusChip* backgroundChip() const { return background_; }
    LoadStatusChip* stableChip() const { return stable_; }
    LoadStatusChip* breachChip() const { return breach_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeChips(int width);
    void applyDotColor();

    StatusDot* dot_;
    TextLabel* title_;
    TextLabel* detail_;
    LoadStatusChip* background_;
    LoadStatusChip* stable_;
    LoadStatusChip* breach_;
    QWidget* accessory_ = nullptr;
    QBoxLayout* outer_;
    QBoxLayout* lead_;
    QBoxLayout* chips_;
    std::optional<Quality> dotQuality_;
};

}  // namespace kestrava
