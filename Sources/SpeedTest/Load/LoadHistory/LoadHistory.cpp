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
    if (firstLoad_.wait(std::move(done))) readFile();
}

void LoadHistory::readFile() {
    worker_->post([this] {
        auto loaded = file_->load();
        onMain([this, loaded = std::move(loaded)]() mutable {
            newestFirst(loaded);
            setRuns(std::move(loaded));
            firstLoad_.finish([this] { isLoadedObservers_.notify(); });
        });
    });
}

void LoadHistory::whenLoaded(std::function<void()> change) {
    if (firstLoad_.after(std::move(change))) readFile();
}

LoadRunSummary LoadHistory::stored(LoadRunSummary run) {
    using std::chrono::floor;
    using std::chrono::seconds;
    run.date = floor<seconds>(run.date);
    if (run.pathMap) run.pathMap->date = floor<seconds>(run.pathMap->date);
    return run;
}

void LoadHistory::add(LoadRunSummary run) {
    run = stored(std::move(run));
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

void LoadHistory::deleteRun(std::size_t position, const Uuid& id) {
    whenLoaded([this, position, id] {
        auto list = runs_;
        const auto hasId = [&](const LoadRunSummary& r) { return r.id == id; };
        auto at = list.end();
        if (position < list.size() && hasId(list[position])) {
            at = list.begin() + static_cast<std::ptrdiff_t>(position);
        } else if (std::count_if(list.begin(), list.end(), hasId) == 1) {
            at = std::find_if(list.begin(), list.end(), hasId);
        }
        if (at != list.end()) list.erase(at);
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
