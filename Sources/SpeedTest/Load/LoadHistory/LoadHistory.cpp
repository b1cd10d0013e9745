#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "LanCore/Storage/JSONStoreFile.hpp"
#include "Platform/Threads/FileWorker.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistoryFile.hpp"

namespace kestrava {

namespace {

const char* const saveErrorPrefix = "Não foi possível salvar o histórico do Bombardeio: ";

void newestFirst(std::vector<LoadRunSummary>& runs) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const LoadRunSummary& a, const LoadRunSummary& b) { return a.date > b.date; });
}

}  // namespace

LoadHistory::LoadHistory(const std::string& filename, MainExecutor& main)
    : LoadHistory(JSONStoreFile::directory(), filename, main) {}

LoadHistory::LoadHistory(const std::filesystem::path& folder, const std::string& filename, MainExecutor& main)
    : main_(main),
      folder_(folder),
      file_(std::make_unique<LoadHistoryFile>(folder / filename)),
      worker_(std::make_unique<detail::FileWorker>("Kestrava.load.history")) {}

LoadHistory::~LoadHistory() {
    worker_.reset();  // finishes the queued saves first
    alive_.reset();
}

LoadHistory& LoadHistory::shared(MainExecutor& main) {
    // Never destroyed: its file thread may still be finishing a save at exit.
    static auto* instance = new LoadHistory(filename, main);
    return *instance;
}

void LoadHistory::onMain(std::function<void()> job) {
    std::weak_ptr<bool> alive = alive_;
    main_.post([alive, job = std::move(job)] {
        if (alive.lock()) job();
    });
}

void LoadHistory::setRuns(std::vector<LoadRunSummary> runs) {
    if (runs == runs_) return;
    runs_ = std::move(runs);
    runsObservers_.notify();
}

void LoadHistory::setLastError(std::optional<std::string> error) {
    if (error == lastError_) return;
    lastError_ = std::move(error);
    lastErrorObservers_.notify();
}

void LoadHistory::loadIfNeeded(std::function<void()> done) {
    if (isLoaded_) {
        if (done) done();
        return;
    }
    if (done) loadWaiters_.push_back(std::move(done));
    if (loading_) return;
    loading_ = true;
    worker_->post([this] {
        auto loaded = file_->load();
        onMain([this, loaded = std::move(loaded)]() mutable {
            newestFirst(loaded);
            loading_ = false;
            setRuns(std::move(loaded));
            isLoaded_ = true;
            isLoadedObservers_.notify();
            auto changes = std::move(pendingChanges_);
            pendingChanges_.clear();
            for (auto& change : changes) change();
            auto waiters = std::move(loadWaiters_);
            loadWaiters_.clear();
            for (auto& waiter : waiters) waiter();
        });
    });
}

void LoadHistory::whenLoaded(std::function<void()> change) {
    if (isLoaded_) {
        change();
        return;
    }
    pendingChanges_.push_back(std::move(change));
    loadIfNeeded();
}

void LoadHistory::add(LoadRunSummary run) {
    using std::chrono::floor;
    using std::chrono::seconds;
    run.date = floor<seconds>(run.date);
    if (run.pathMap) run.pathMap->date = floor<seconds>(run.pathMap->date);
    // A record the file cannot hold would make every later save fail.
    try {
        (void)nlohmann::json(run).dump();
    } catch (const std::exception& e) {
        setLastError(std::string(saveErrorPrefix) + e.what());
        return;
    }
    whenLoaded([this, run = std::move(run)]() mutable {
        std::vector<LoadRunSummary> list;
        list.reserve(runs_.size() + 1);
        list.push_back(std::move(run));
        list.insert(list.end(), runs_.begin(), runs_.end());
        if (list.size() > limit) list.resize(limit);
        setRuns(std::move(list));
        persist();
    });
}

void LoadHistory::deleteRun(const Uuid& id) {
    whenLoaded([this, id] {
        auto list = runs_;
        std::erase_if(list, [&](const LoadRunSummary& r) { return r.id == id; });
        setRuns(std::move(list));
        persist();
    });
}

void LoadHistory::persist() {
    worker_->post([this, snapshot = runs_] {
        auto error = file_->save(snapshot);
        onMain([this, error = std::move(error)]() mutable {
            setLastError(error ? std::optional<std::string>(saveErrorPrefix + *error) : std::nullopt);
        });
    });
}

void LoadHistory::waitForFileWork() { worker_->waitIdle(); }

}  // namespace kestrava
