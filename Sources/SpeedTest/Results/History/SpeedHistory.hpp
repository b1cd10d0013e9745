#pragma once
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Base/FirstLoad.hpp"
#include "Platform/MainExecutor.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

namespace detail {
class FileWorker;
}
class SpeedHistoryFiles;

// Every finished speed test, newest first: the newest 2000 in the history
// file, older ones appended to the archive file. One observable store on the
// main thread; its file work runs on a thread of its own and comes back
// through the main executor. Signals fire only on real changes.
class SpeedHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int limit = 2000;
    static constexpr const char* filename = "speedtest-history.json";
    static constexpr const char* archiveFilename = "speedtest-history-arquivo.json";

    // The files in the data folder.
    SpeedHistory(const std::string& filename, const std::string& archiveFilename, MainExecutor& main,
                 QObject* parent = nullptr);
    // The files in another folder (tests).
    SpeedHistory(const std::filesystem::path& folder, const std::string& filename, const std::string& archiveFilename,
                 MainExecutor& main, QObject* parent = nullptr);
    ~SpeedHistory() override;

    // The shared store over the Qt event loop; needs a QCoreApplication.
    static SpeedHistory& shared();

    const std::vector<SpeedTestResult>& results() const { return results_; }
    bool isLoaded() const { return firstLoad_.done(); }
    const std::optional<std::string>& archiveNotice() const { return archiveNotice_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    const std::filesystem::path& folderURL() const { return folder_; }

    // Reads the history file once per process; concurrent callers share the
    // read. `done` runs on the main thread once results are set.
    void loadIfNeeded(std::function<void()> done = {});
    // Adds a finished test. A record that cannot be written (NaN, infinity,
    // text that is not UTF-8) is refused and reported in lastError.
    void add(SpeedTestResult result);
    // Removes those results; an empty set changes nothing.
    void deleteResults(const std::unordered_set<Uuid>& ids);
    void dismissArchiveNotice();

    std::optional<SpeedTestResult> latest(SpeedTestKind kind) const;
    // The earlier test to compare with: same kind, strictly earlier, same
    // interface and LAN host preferred, then same interface, then any.
    std::optional<SpeedTestResult> previous(const SpeedTestResult& result) const;

    struct Split {
        std::vector<SpeedTestResult> kept;
        std::vector<SpeedTestResult> overflow;
    };
    // Newest first (stable), split at limit.
    static Split applyLimit(std::vector<SpeedTestResult> results, int limit);

    // Blocks until the file work queued so far is done (quit, tests). The
    // main-thread updates it produces still arrive through the executor.
    void waitForFileWork();

signals:
    void resultsChanged();
    void isLoadedChanged();
    void archiveNoticeChanged();
    void lastErrorChanged();

private:
    void setResults(std::vector<SpeedTestResult> results);
    void setArchiveNotice(std::optional<std::string> notice);
    void setLastError(std::optional<std::string> error);
    void persist(std::vector<SpeedTestResult> overflow);
    void readFile();
    void doAdd(SpeedTestResult result);
    void doDelete(const std::unordered_set<Uuid>& ids);
    void onMain(std::function<void()> job);

    MainExecutor& main_;
    std::filesystem::path folder_;
    std::string archiveFilename_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<SpeedHistoryFiles> files_;

    std::vector<SpeedTestResult> results_;
    std::optional<std::string> archiveNotice_;
    std::optional<std::string> lastError_;

    FirstLoad firstLoad_;  // changes made before it finished wait for it
    std::unordered_set<Uuid> deletedIds_;

    std::unique_ptr<detail::FileWorker> worker_;  // last: joins before the rest goes
};

}  // namespace kestrava
