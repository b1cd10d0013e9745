#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"

#include <QWidget>
#include <utility>
#include <vector>

namespace kestrava {

class Card;
class KeyValueRow;

// Key/value rows, 8 points apart; long values wrap, and a copy button also
// shows while it has the keyboard focus.
class CommonDetails : public QWidget {
public:
    // The rows every test shares.
    explicit CommonDetails(const SpeedTestResult& result, QWidget* parent = nullptr);
    CommonDetails(const std::vector<DetailRow>& rows, QWidget* parent);

    const std::vector<KeyValueRow*>& rows() const { return rows_; }

    // The content of a "Detalhes" card: its own rows, a divider, then the
    // shared rows of the result. Returns the two row groups.
    static std::pair<CommonDetails*, CommonDetails*> fill(Card& card, const std::vector<DetailRow>& own,
                                                          const SpeedTestResult& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const std::vector<DetailRow>& rows);
    std::vector<KeyValueRow*> rows_;
};

}  // namespace kestrava
