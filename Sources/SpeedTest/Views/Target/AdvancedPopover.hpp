#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "LanCore/Interfaces/HostSuggestion.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"

class QPushButton;

namespace kestrava {

class AdvancedTargetSection;
class LANSpeedModel;
class ModelWatch;

// "Outro alvo": a probe by IP, an OpenSpeedTest server and the quick picks.
// Every close writes the model's showsAdvanced back to false.
class AdvancedPopover : public Popover {
    Q_OBJECT
public:
    AdvancedPopover(LANSpeedModel& model, std::vector<HostSuggestion> suggestions,
                    std::optional<NetworkContext> context, std::function<void()> start, QWidget* anchor);
    ~AdvancedPopover() override;

    static constexpr int fixedWidth = 520;

    AdvancedTargetSection* section() const { return section_; }
    QPushButton* done() const { return done_; }
    QPushButton* useDiscovered() const { return useDiscovered_; }
    // Shows it collapsed with no focused field, kept inside the screen.
    void open();
    // As tall as the content, at most the screen's height (then it scrolls).
    void fitToScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    LANSpeedModel& model_;
    AdvancedTargetSection* section_;
    QPushButton* done_;
    QPushButton* useDiscovered_;
    QWidget* body_;
    bool refitPending_ = false;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
