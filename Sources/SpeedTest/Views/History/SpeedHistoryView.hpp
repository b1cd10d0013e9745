#pragma once
#include <QWidget>
#include <optional>
#include <unordered_set>

#include "SpeedTest/Views/History/Logic/HistoryFilter.hpp"
#include "SpeedTest/Views/History/Logic/HistorySort.hpp"

class QComboBox;
class QHBoxLayout;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class SegmentedControl;

class FileRevealer;
class HistoryChartCard;
class HistoryTable;
class PageScaffold;
class SaveDialog;
class SpeedHistory;
class TextLabel;

// The stored speed tests: filters, chart, interface comparison, the table,
// the selected test's detail, deletion after a confirmation and CSV export.
// It only reads the history and asks it to delete.
class SpeedHistoryView : public QWidget {
    Q_OBJECT
public:
    SpeedHistoryView(SpeedHistory& history, SaveDialog& saveDialog, QWidget* parent = nullptr);
    ~SpeedHistoryView() override;

    // State, for the host and tests.
    void setKindFilter(HistoryFilter::Kind kind);
    void setInterfaceFilter(std::optional<std::string> bsdName);
    void setSelection(const std::unordered_set<Uuid>& ids);
    void sortBy(HistorySort::Column column);  // as a header click
    const HistoryFilter& filter() const { return filter_; }
    const std::unordered_set<Uuid>& selection() const { return selection_; }
    const std::vector<HistorySort::Key>& sortOrder() const { return sortOrder_; }
    std::vector<SpeedTestResult> filtered() const;
    std::vector<SpeedTestResult> tableRows() const;
    const std::optional<QString>& exportMessage() const { return exportMessage_; }

    void requestDeletion(const std::unordered_set<Uuid>& ids);
    void confirmDeletion();
    void cancelDeletion();
    const std::unordered_set<Uuid>& pendingDeletion() const { return pendingDeletion_; }
    QMessageBox* deletionDialog() const { return dialog_; }
    void exportCSV();

    // Parts, for tests and the host.
    PageScaffold* page() const { return page_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QComboBox* interfacePicker() const { return interfacePicker_; }
    TextLabel* countLabel() const { return count_; }
    HistoryChartCard* chartCard() const { return chart_; }
    HistoryTable* table() const { return table_; }
    QWidget* comparisonCard() const { return comparison_; }
    QWidget* selectedView() const { return selected_; }
    QWidget* noticesArea() const { return notices_; }
    QWidget* stateView() const { return stateView_; }
    QWidget* filterBar() const { return filterBar_; }
    FileRevealer& revealer() { return *revealer_; }

    // True while the interface picker sits on a line below the kind filter.
    bool pickerOnItsOwnLine() const;
    // The interface picker's entries: the kind of each interface, as an int.
    static constexpr int interfaceKindRole = Qt::UserRole + 1;
    static constexpr int pickerSymbolSize = 14;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyIcons();
    void offerTableRoom();
    void placeFilters();
    void refresh();
    void rebuildNotices();
    void rebuildState();
    void rebuildInterfaces();
    void rebuildContent();
    void rebuildSelected();
    void onTableSelection();
    void writeExport(const std::filesystem::path& path, const std::string& text);

    SpeedHistory& history_;
    SaveDialog& saveDialog_;
    FileRevealer* revealer_;
    HistoryFilter filter_;
    std::unordered_set<Uuid> selection_;
    std::unordered_set<Uuid> pendingDeletion_;
    std::vector<HistorySort::Key> sortOrder_ = HistorySort::initial();
    std::optional<QString> exportMessage_;
    std::optional<QString> revealMessage_;

    PageScaffold* page_;
    QPushButton* exportButton_;
    QPushButton* deleteButton_;
    QWidget* notices_;
    QVBoxLayout* noticesLayout_;
    QWidget* stateView_ = nullptr;
    QWidget* filterBar_;
    SegmentedControl* kinds_;
    QComboBox* interfacePicker_;
    TextLabel* count_;
    QWidget* results_;
    QVBoxLayout* resultsLayout_;
    HistoryChartCard* chart_;
    QWidget* comparison_ = nullptr;
    HistoryTable* table_;
    QWidget* selected_ = nullptr;
    QWidget* noMatch_;
    QMessageBox* dialog_ = nullptr;
    bool loadAsked_ = false;
    QHBoxLayout* filterRow_ = nullptr;
    QHBoxLayout* pickerRow_ = nullptr;
    QWidget* picker_ = nullptr;
};

}  // namespace kestrava
