#pragma once
#include "DesignSystem/Card.hpp"
#include "SpeedTest/Views/History/Logic/InterfaceComparison.hpp"

class QGridLayout;

namespace kestrava {

// Means of the newest 10 tests per kind and interface: Wi-Fi against cable.
class InterfaceComparisonCard : public Card {
    Q_OBJECT
public:
    explicit InterfaceComparisonCard(const std::vector<InterfaceComparison::Row>& rows,
                                     SpeedTestResult::Date now = std::chrono::system_clock::now(),
                                     QWidget* parent = nullptr);
    // The text of a cell, header row 0.
    QString cellText(int row, int column) const;
    int rowCount() const;
    // True while each interface shows as a block of its own (narrow card).
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRows();

    QWidget* wide_;
    QWidget* narrow_;
    QGridLayout* grid_;
};

}  // namespace kestrava
