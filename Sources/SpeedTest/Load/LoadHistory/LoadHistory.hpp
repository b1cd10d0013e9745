#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/FirstLoad.hpp"
#include "Base/ObserverList.hpp"
#include "Platform/MainExecutor.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

namespace detail {
class FileWorker;
}
class LoadHistoryFile;

// The finished load runs, newest first, at most 100, kept in one file of the
// data folder. Lives on the main thread; its file work runs on a thread of
// its own and comes back through the main executor. Observers hear only real
// changes. Changes made before the first load finished wait for it, so the
// stored runs are never lost.
class LoadHistory {
public:
    static constexpr const char* filename = "bombardeio-historico.json";
    static constexpr std::size_t limit = 100;

    // The file in the data folder.
    LoadHistory(const std::string& filename, MainExecutor& main);
    // The file in another folder (tests).
    LoadHistory(const std::filesystem::path& folder, const std::string& filename, MainExecutor& main);
    ~LoadHistory();
    LoadHistory(const LoadHistory&) = delete;
    LoadHistory& operator=(const LoadHistory&) = delete;

    // The history of the data folder's file, made on the first call with
    // that call's executor.
    static LoadHistory& shared(MainExecutor& main);

    const std::vector<LoadRunSummary>& runs() const { return runs_; }
    bool isLoaded() const { return firstLoad_.done(); }
    // The last save's failure, cleared by the next good save.
    const std::optional<std::string>& lastError() const { return lastError_; }
    const std::filesystem::path& folderURL() const { return folder_; }

    ObserverList& runsObservers() { return runsObservers_; }
    ObserverList& isLoadedObservers() { return isLoadedObservers_; }
    ObserverList& lastErrorObservers() { return lastErrorObservers_; }

    // Reads the file once; callers during the read share it. `done` runs on
    // the main thread once the runs are set.
    void loadIfNeeded(std::function<void()> done = {});
    // At the front; the oldest beyond 100 go. The record kept is
    // `stored(run)`. A record the file cannot hold (NaN, text that is not
    // UTF-8) is refused and reported in lastError.
    void add(LoadRunSummary run);
    // The record as the history keeps it: dates at whole seconds, as the
    // file holds them. Shown beside the list, this is the record of its line.
    static LoadRunSummary stored(LoadRunSummary run);
    // One run: the one at that place in runs(), as a row shows it. Copied
    // files can repeat ids, so the id alone does not name a run; it checks
    // that the place still holds it. When the list moved under the row, the
    // one run with that id goes, and nothing when several share it. Saves
    // even when nothing went.
    void deleteRun(std::size_t position, const Uuid& id);

    // Blocks until the file work queued so far is done (quit, tests).
    void waitForFileWork();

private:
    void setRuns(std::vector<LoadRunSummary> runs);
    void setLastError(std::optional<std::string> error);
    void readFile();
    void whenLoaded(std::function<void()> change);
    void persist();
    void onMain(std::function<void()> job);

    MainExecutor& main_;
    std::filesystem::path folder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<LoadHistoryFile> file_;

    std::vector<LoadRunSummary> runs_;
    std::optional<std::string> lastError_;
    ObserverList runsObservers_, isLoadedObservers_, lastErrorObservers_;

    FirstLoad firstLoad_;

    std::unique_ptr<detail::FileWorker> worker_;  // last: joins before the rest goes
};

}  // namespace kestrava
