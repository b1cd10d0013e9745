#pragma once
#include <QWidget>
#include <optional>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The whole result of the one test selected in the history, from the cards
// that show a fresh result.
class SelectedResultView : public QWidget {
    Q_OBJECT
public:
    SelectedResultView(const SpeedTestResult& result, const std::optional<SpeedTestResult>& previous,
                       QWidget* parent = nullptr);
    const Uuid& resultId() const { return id_; }

private:
    Uuid id_;
};

}  // namespace kestrava
