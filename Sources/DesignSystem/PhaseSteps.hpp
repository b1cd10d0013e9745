#pragma once
#include "DesignSystem/Logic/PhaseStepState.hpp"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrava {

class SymbolView;
class TextLabel;

// A row of chips naming the phases of a run, the current one highlighted and
// the completed ones checked, with chevrons between them. Where the row has no
// room for every title, only the current step keeps its title; the others show
// their symbol and carry the title as their accessible name and tooltip.
class PhaseSteps : public QWidget {
    Q_OBJECT
public:
    struct Step {
        std::string id;
        QString title;
        std::string systemImage;
        QColor tint;
    };

    PhaseSteps(std::vector<Step> steps, std::optional<std::string> currentID, std::set<std::string> completedIDs,
               QWidget* parent = nullptr);

    void setProgress(std::optional<std::string> currentID, std::set<std::string> completedIDs);
    PhaseStepState state(std::size_t index) const;
    const std::vector<Step>& steps() const { return steps_; }
    QWidget* chip(std::size_t index) const;
    std::size_t chevronCount() const { return chevrons_; }
    // Whether the titles of the steps that are not current are left out for want of room.
    bool isCompact() const { return compact_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Chip;
    std::vector<Step> steps_;
    std::optional<std::string> currentID_;
    std::set<std::string> completedIDs_;
    std::vector<Chip*> chips_;
    std::size_t chevrons_ = 0;
    bool compact_ = false;
    int rowWidth(bool compact) const;
    void setCompact(bool compact);
};

}  // namespace kestrava
