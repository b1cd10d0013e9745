#pragma once
#include "DesignSystem/Surfaces.hpp"
#include "ProbeMenuBar/Views/SteadyRate.hpp"
#include "ProbeServer/Status/ProbeLiveLoad.hpp"

#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace kestrava {

class ProgressTrack;
class TextLabel;

// The card of a running load test ("Bombardeio"), with the button that ends it
// from the probe's side. Rebuilt from each status snapshot through setLoad().
class LoadTestCard : public SurfaceBox {
public:
    LoadTestCard(const ProbeLiveLoad& load, std::function<void()> stop, QWidget* parent = nullptr);

    void setLoad(const ProbeLiveLoad& load);
    const ProbeLiveLoad& load() const { return load_; }

    // A counter as a signed number for the formatter, held to the largest one.
    static std::int64_t clampedCount(std::uint64_t count) noexcept;
    static QString connectionsWord(std::int64_t active);
    // "pico 12 de 4.096"
    static QString peakText(const ProbeLiveLoad& load);
    // "CPU 35% · 120 MB", empty without either figure.
    static QString resourceText(const ProbeLiveLoad& load);
    // "12.480 aceitas · 12.100 fechadas pelo app · 3 quedas · 40 recusadas"
    static QString countsText(const ProbeLiveLoad& load);
    // The same line with its runs coloured, as rich text (numbers only).
    static QString countsRichText(const ProbeLiveLoad& load, const QPalette& palette);
    static QString stopTitle(ProbeLiveLoad::Stage stage);
    // (value, total) of the connections bar.
    static std::pair<double, double> barValue(const ProbeLiveLoad& load);

    TextLabel* elapsedLabel() const { return elapsed_; }
    QLabel* peerLabel() const { return peer_; }
    TextLabel* activeLabel() const { return active_; }
    TextLabel* unitLabel() const { return unit_; }
    TextLabel* peakLabel() const { return peak_; }
    TextLabel* resourceLabel() const { return resource_; }
    ProgressTrack* progressBar() const { return progress_; }
    QLabel* countsLabel() const { return counts_; }
    TextLabel* trafficLabel() const { return traffic_; }
    QPushButton* stopButton() const { return stopButton_; }
    TextLabel* clientLabel() const { return client_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    ProbeLiveLoad load_;
    SteadyRate received_;
    SteadyRate sent_;
    std::function<void()> stop_;
    TextLabel* elapsed_;
    QLabel* peer_;
    TextLabel* active_;
    TextLabel* unit_;
    TextLabel* peak_;
    TextLabel* resource_;
    ProgressTrack* progress_;
    QLabel* counts_ = nullptr;
    TextLabel* traffic_;
    QPushButton* stopButton_;
    TextLabel* client_;
};

}  // namespace kestrava
