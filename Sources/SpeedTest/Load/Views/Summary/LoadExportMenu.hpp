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

protected:
    void changeEvent(QEvent* event) override;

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
