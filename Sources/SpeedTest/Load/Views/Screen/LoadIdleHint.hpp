#pragma once
#include <vector>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"

namespace kestrava {

class TextLabel;

// "Como usar": three numbered steps and a note on running a load test from
// the chosen panel. Pure text.
class LoadIdleHint : public Card {
    Q_OBJECT
public:
    explicit LoadIdleHint(LoadPanelMode panel, QWidget* parent = nullptr);
    void setPanel(LoadPanelMode panel);
    LoadPanelMode panel() const { return panel_; }
    const std::vector<TextLabel*>& stepLabels() const { return steps_; }
    TextLabel* noteLabel() const { return note_; }

private:
    LoadPanelMode panel_;
    std::vector<TextLabel*> steps_;
    TextLabel* note_;
};

}  // namespace kestrava
