#pragma once
#include <cstdint>
#include <optional>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadProbeSideContent.hpp"

namespace kestrava {

class TextLabel;

// The probe's own view of the load: its counters while the run is live,
// its final summary afterwards, and a warning when this computer counts
// clearly more open connections than the probe sees.
class LoadProbeSideCard : public Card {
    Q_OBJECT
public:
    explicit LoadProbeSideCard(QWidget* parent = nullptr);

    void set(const std::optional<ProbeLoadCounters>& counters, const std::optional<ProbeLoadResult>& result,
             std::optional<std::int64_t> localActive);
    const LoadProbeSideContent& content() const { return content_; }
    // Label and value of each row, in order.
    const std::vector<std::pair<TextLabel*, TextLabel*>>& rowLabels() const { return rowLabels_; }
    TextLabel* hint() const { return hint_; }
    TextLabel* warning() const { return warning_; }

private:
    void rebuild();

    LoadProbeSideContent content_;
    bool built_ = false;
    QWidget* body_ = nullptr;
    TextLabel* hint_ = nullptr;
    TextLabel* warning_ = nullptr;
    std::vector<std::pair<TextLabel*, TextLabel*>> rowLabels_;
};

}  // namespace kestrava
