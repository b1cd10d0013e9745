#pragma once
#include <QToolButton>
#include <functional>
#include <optional>
#include <string>

#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

class QAction;
class QMenu;

namespace kestrava {

class SaveDialog;

// "Exportar": the timeline as CSV or the whole result as JSON, for one run.
// Borderless: its symbol and text with room around them, so the keyboard's
// focus ring goes round the button clear of both.
class LoadExportMenu : public QToolButton {
    Q_OBJECT
public:
    using Outcome = std::function<void(std::optional<std::string> error)>;

    LoadExportMenu(LoadRunSummary summary, SaveDialog& saveDialog, QWidget* parent = nullptr);
    // Hears how each export ended: an error text, or nullopt.
    void onOutcome(Outcome outcome) { outcome_ = std::move(outcome); }

    QAction* csvAction() const { return csv_; }
    QAction* jsonAction() const { return json_; }
    QMenu* exportMenu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int padding = 8;
    static constexpr int symbolSize = 14;
    static constexpr int gap = 5;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintIcon();

    LoadRunSummary summary_;
    SaveDialog& saveDialog_;
    Outcome outcome_;
    QAction* csv_;
    QAction* json_;
    QMenu* menu_;
};

}  // namespace kestrava
