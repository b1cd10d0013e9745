#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportServices.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"

class QPushButton;
class QVBoxLayout;

namespace kestrava {

class Card;
class LoadExportMenu;

class LoadScoreRing;
class TextLabel;

// One finished load run: the score ring with the grade and the verdict, the
// button that issues the report, three highlights, the notes on the breaking
// point and the stress, the normal-use panel, the speed table, the load path,
// the path map, findings, tips and the run's figures. The run is analysed once,
// when the card is made; the report sheet gets that same analysis.
class LoadSummaryCard : public QWidget {
    Q_OBJECT
public:
    LoadSummaryCard(LoadRunSummary summary, bool isFromHistory, LoadReportServices services, QWidget* parent = nullptr);
    ~LoadSummaryCard() override;

    const LoadRunSummary& summary() const { return summary_; }
    const LoadAnalysis& analysis() const { return analysis_; }
    bool isFromHistory() const { return isFromHistory_; }

    // Opens the report sheet (window-modal); once open, it is brought back.
    void showReportSheet();
    bool showsReportSheet() const;
    LoadReportSheet* reportSheet() const { return sheet_; }

    Card* card() const { return card_; }
    TextLabel* dateLabel() const { return date_; }
    LoadExportMenu* exportMenu() const { return exportMenu_; }
    QPushButton* reportButton() const { return reportButton_; }
    // None for a run stopped during calibration, which has no score.
    LoadScoreRing* ring() const { return ring_; }
    // The export failure on show, if any.
    const std::optional<std::string>& exportError() const { return exportError_; }

private:
    void setExportError(std::optional<std::string> error);

    LoadRunSummary summary_;
    LoadAnalysis analysis_;
    bool isFromHistory_;
    LoadReportServices services_;
    std::optional<std::string> exportError_;

    Card* card_;
    TextLabel* date_;
    LoadExportMenu* exportMenu_;
    QPushButton* reportButton_ = nullptr;
    LoadScoreRing* ring_ = nullptr;
    QVBoxLayout* notices_ = nullptr;
    QPointer<LoadReportSheet> sheet_;
};

}  // namespace kestrava
