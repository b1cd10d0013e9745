#pragma once
#include "DesignSystem/Surfaces.hpp"
#include "ProbeServer/Status/ProbeLiveTest.hpp"

#include <QColor>
#include <QString>

class QLabel;

namespace kestrava {

class ActivitySpinner;
class ProgressTrack;
class SpeedFigure;
class SymbolView;
class TextLabel;

// The card of a running throughput, UDP or probe-to-probe test, rebuilt from
// each status snapshot through setLive().
class LiveTestCard : public SurfaceBox {
public:
    explicit LiveTestCard(const ProbeLiveTest& live, QWidget* parent = nullptr);

    void setLive(const ProbeLiveTest& live);
    const ProbeLiveTest& live() const { return live_; }

    struct KindStyle {
        QString title;       // "Download", "Entre Probes"
        const char* symbol;  // the title row's symbol
        QColor color;        // title symbol and progress bar
    };
    static KindStyle style(ProbeTestKind kind);
    // "· 1 fluxo", "· 4 fluxos"; empty without a count.
    static QString streamsText(const std::optional<std::int64_t>& streams);
    static QString waitingText(ProbeTestKind kind);
    // "7,5 s de 10 s"
    static QString elapsedText(const ProbeLiveTest& live);
    // "CPU 12%", else "1.234 pacotes", else empty.
    static QString extraText(const ProbeLiveTest& live);
    // elapsed / duration held to 0...1; 0 without a positive duration.
    static double progress(const ProbeLiveTest& live);
    // The single figure of every kind but tcpBidir.
    static double figureMbps(const ProbeLiveTest& live);

    SymbolView* titleSymbol() const { return symbol_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* streamsLabel() const { return streams_; }
    QLabel* peerLabel() const { return peer_; }
    QWidget* waitingRow() const { return waiting_; }
    TextLabel* waitingLabel() const { return waitingText_; }
    QWidget* figuresRow() const { return figures_; }
    SpeedFigure* figure() const { return single_; }
    SpeedFigure* downloadFigure() const { return down_; }
    SpeedFigure* uploadFigure() const { return up_; }
    TextLabel* elapsedLabel() const { return elapsed_; }
    TextLabel* extraLabel() const { return extra_; }
    ProgressTrack* progressBar() const { return progress_; }
    TextLabel* clientLabel() const { return client_; }

private:
    ProbeLiveTest live_;
    SymbolView* symbol_;
    TextLabel* title_;
    TextLabel* streams_;
    QLabel* peer_;
    QWidget* waiting_;
    TextLabel* waitingText_;
    QWidget* figures_;
    SpeedFigure* single_;
    SpeedFigure* down_;
    SpeedFigure* up_;
    TextLabel* elapsed_;
    TextLabel* extra_;
    ProgressTrack* progress_;
    TextLabel* client_;
};

}  // namespace kestrava
