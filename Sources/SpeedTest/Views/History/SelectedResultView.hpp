#pragma once
#include <QWidget>
#include <optional>

#include "SpeedTest/Results/SpeedTestResult.hpp"

class QBoxLayout;

namespace kestrava {

// The whole result of the one test selected in the history, from the cards
// that show a fresh result.
class SelectedResultView : public QWidget {
    Q_OBJECT
public:
    SelectedResultView(const SpeedTestResult& result, const std::optional<SpeedTestResult>& previous,
                       QWidget* parent = nullptr);
    const Uuid& resultId() const { return id_; }
    // True while the bufferbloat and details cards of an internet test are stacked.
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Uuid id_;
    QBoxLayout* pair_ = nullptr;
};

}  // namespace kestrava
