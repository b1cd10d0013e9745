#pragma once
#include <QWidget>

#include <vector>
#include "DesignSystem/DisclosureToggle.hpp"

#include "SpeedTest/Load/LoadAnalysis/LoadTip.hpp"

namespace kestrava {

// "Dicas de melhoria (n)": a group that starts open, one entry per tip with
// its title, advice and the technician's line. Absent without tips.
class LoadTipsSection : public QWidget {
    Q_OBJECT
public:
    explicit LoadTipsSection(const std::vector<LoadTip>& tips, QWidget* parent = nullptr);

    bool expanded() const;
    void setExpanded(bool on);
    DisclosureToggle* toggle() const { return toggle_; }

private:
    DisclosureToggle* toggle_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace kestrava
