#pragma once
#include <vector>

#include "DesignSystem/Card.hpp"
#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRunCardsContent.hpp"

namespace kestrava {

// The failures of a run by kind, largest first; a kind's meaning is its
// row's tooltip, and limits of this computer carry a mark of their own.
class LoadFailuresCard : public Card {
    Q_OBJECT
public:
    explicit LoadFailuresCard(QWidget* parent = nullptr);

    void setFailures(const load::LoadFailureCounts& failures);
    const std::vector<LoadRunCardsContent::FailureRow>& rows() const { return rows_; }
    // One widget per row, in row order; empty when nothing failed.
    const std::vector<QWidget*>& rowWidgets() const { return rowWidgets_; }
    bool showsNoFailures() const { return rowWidgets_.empty(); }

private:
    void rebuild();

    std::vector<LoadRunCardsContent::FailureRow> rows_;
    std::vector<QWidget*> rowWidgets_;
    QWidget* body_ = nullptr;
    bool built_ = false;
};

}  // namespace kestrava
