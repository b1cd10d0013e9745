#pragma once
#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportServices.hpp"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class ActivitySpinner;
class InlineNotice;

// The window-modal sheet that issues a run's PDF report: client, place and
// team (kept from one report to the next), free notes (not kept). The PDF is
// made first, without blocking the window; only then does the save dialog
// open. A saved report is opened and the sheet closes. Esc cancels; Return
// saves, except in the notes, where Ctrl+Return does.
class LoadReportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* clientKey = "load.report.client";
    static constexpr const char* locationKey = "load.report.location";

    LoadReportSheet(LoadRunSummary summary, LoadAnalysis analysis, LoadReportServices services,
                    QWidget* parent = nullptr);
    ~LoadReportSheet() override;

    // The suggested name of the PDF for what the fields hold now.
    std::string fileName() const;
    void save();

    bool working() const { return working_; }
    const std::optional<std::string>& error() const { return error_; }

    QLineEdit* clientField() const { return client_; }
    QLineEdit* locationField() const { return location_; }
    QLineEdit* technicianField() const { return technician_; }
    QPlainTextEdit* notesField() const { return notes_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    InlineNotice* errorNotice() const { return notice_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void made(LoadReportServices::Result result);
    void write(const QByteArray& pdf, const std::filesystem::path& path);
    void setWorking(bool on);
    void setError(std::optional<std::string> error);
    void fitNotes();
    void fitHeight();
    void placeSpinner();

    LoadRunSummary summary_;
    LoadAnalysis analysis_;
    LoadReportServices services_;
    bool working_ = false;
    std::optional<std::string> error_;

    QVBoxLayout* column_;
    QLineEdit* client_;
    QLineEdit* location_;
    QLineEdit* technician_;
    QPlainTextEdit* notes_;
    InlineNotice* notice_ = nullptr;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
    ActivitySpinner* spinner_;
};

}  // namespace kestrava
