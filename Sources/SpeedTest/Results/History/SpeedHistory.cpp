#include "SpeedTest/Results/History/SpeedHistory.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "LanCore/Storage/JSONStoreFile.hpp"
#include "Platform/Threads/FileWorker.hpp"
#include "SpeedTest/Results/History/SpeedHistoryFiles.hpp"

namespace kestrava {

namespace {

const char* const saveErrorPrefix = "Não foi possível salvar o histórico: ";

// The main executor of the shared store: the Qt event loop of the application.
class QtEventLoopExecutor final : public MainExecutor {
public:
    void post(Job job) override {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
    }
    void postAfter(Duration delay, Job job) override {
        if (!QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [delay, job = std::move(job)]() mutable {
                QTimer::singleShot(static_cast<int>(delay.count()), QCoreApplication::instance(), std::move(job));
            },
            Qt::QueuedConnection);
    }
};

void newestFirst(std::vector<SpeedTestResult>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const SpeedTestResult& a, const SpeedTestResult& b) { return a.date() > b.date(); });
}

}  // namespace

SpeedHistory::SpeedHistory(const std::string& filename, const std::string& archiveFilename, MainExecutor& main,
                           QObject* parent)
    : SpeedHistory(JSONStoreFile::directory(), filename, archiveFilename, main, parent) {}

SpeedHistory::SpeedHistory(const std::filesystem::path& folder, const std::string& filename,
                           const std::string& archiveFilename, MainExecutor& main, QObject* parent)
    : QObject(parent),
      main_(main),
      folder_(folder),
      archiveFilename_(archiveFilename),
      files_(std::make_unique<SpeedHistoryFiles>(folder, filename, archiveFilename)),
      worker_(std::make_unique<detail::FileWorker>("Kestrava.speed.history")) {}

SpeedHistory::~SpeedHistory() {
    worker_.reset();  // finishes the queued saves first
    alive_.reset();
}

SpeedHistory& SpeedHistory::shared() {
    // Never destroyed: its file thread may still be finishing a save at exit.
    static auto* executor = new QtEventLoopExecutor;
    static auto* instance = new SpeedHistory(filename, archiveFilename, *executor);
    return *instance;
}

void SpeedHistory::onMain(std::function<void()> job) {
    std::weak_ptr<bool> alive = alive_;
    main_.post([alive, job = std::move(job)] {
        if (alive.lock()) job();
    });
}

// ---- Observed state ----

void SpeedHistory::setResults(std::vector<SpeedTestResult> results) {
    if (results == results_) return;
    results_ = std::move(results);
    emit resultsChanged();
}

void SpeedHistory::setArchiveNotice(std::optional<std::string> notice) {
    if (notice == archiveNotice_) return;
    archiveNotice_ = std::move(notice);
    emit archiveNoticeChanged();
}

void SpeedHistory::setLastError(std::optional<std::string> error) {
    if (error == lastError_) return;
    lastError_ = std::move(error);
    emit lastErrorChanged();
}

void SpeedHistory::dismissArchiveNotice() { setArchiveNotice(std::nullopt); }

// ---- Loading ----

void SpeedHistory::loadIfNeeded(std::function<void()> done) {
    if (isLoaded_) {
        if (done) done();
        return;
    }
    if (done) loadWaiters_.push_back(std::move(done));
    if (loading_) return;
    loading_ = true;
    worker_->post([this] {
        auto loaded = files_->load();
        onMain([this, loaded = std::move(loaded)]() mutable {
            newestFirst(loaded);
            loading_ = false;
            setResults(std::move(loaded));
            isLoaded_ = true;
            emit isLoadedChanged();
            // Changes made while the file was being read go on top of it.
            auto changes = std::move(pendingChanges_);
            pendingChanges_.clear();
            for (auto& change : changes) change();
            auto waiters = std::move(loadWaiters_);
            loadWaiters_.clear();
            for (auto& waiter : waiters) waiter();
        });
    });
}

// ---- Changes ----

void SpeedHistory::add(SpeedTestResult result) {
    // A record the file cannot hold would make every later save fail, or
    // write a file that does not read back: refuse it now, keep the rest.
    try {
        (void)nlohmann::json(result).dump();
    } catch (const std::exception& e) {
        setLastError(std::string(saveErrorPrefix) + e.what());
        return;
    }
    if (!isLoaded_) {
        pendingChanges_.push_back([this, result = std::move(result)]() mutable { doAdd(std::move(result)); });
        loadIfNeeded();
        return;
    }
    doAdd(std::move(result));
}

void SpeedHistory::doAdd(SpeedTestResult result) {
    std::vector<SpeedTestResult> list;
    list.reserve(results_.size() + 1);
    list.push_back(std::move(result));
    list.insert(list.end(), results_.begin(), results_.end());
    auto split = applyLimit(std::move(list), limit);
    setResults(std::move(split.kept));
    persist(std::move(split.overflow));
}

void SpeedHistory::deleteResults(const std::unordered_set<Uuid>& ids) {
    if (ids.empty()) return;
    if (!isLoaded_) {
        pendingChanges_.push_back([this, ids] { doDelete(ids); });
        loadIfNeeded();
        return;
    }
    doDelete(ids);
}

void SpeedHistory::doDelete(const std::unordered_set<Uuid>& ids) {
    deletedIds_.insert(ids.begin(), ids.end());
    auto list = results_;
    std::erase_if(list, [&](const SpeedTestResult& r) { return ids.count(r.id()) > 0; });
    setResults(std::move(list));
    persist({});
}

void SpeedHistory::persist(std::vector<SpeedTestResult> overflow) {
    auto snapshot = results_;
    auto deleted = deletedIds_;
    worker_->post([this, snapshot = std::move(snapshot), overflow = std::move(overflow), deleted = std::move(deleted)] {
        auto outcome = files_->save(snapshot, overflow, deleted);
        onMain([this, outcome = std::move(outcome)]() mutable {
            if (outcome.archived > 0)
                // The notice names the shipped archive file, whatever this instance writes to.
                setArchiveNotice(std::to_string(outcome.archived) + " teste(s) mais antigo(s) foram movidos para " +
                                 std::string(SpeedHistory::archiveFilename) + ", na pasta de dados do Kestrava.");
            if (!outcome.keptBack.empty()) {
                // Not in the archive: they stay in the list until a later add moves them.
                auto list = results_;
                for (auto& r : outcome.keptBack) {
                    const bool present = std::any_of(list.begin(), list.end(),
                                                     [&](const SpeedTestResult& x) { return x.id() == r.id(); });
                    if (!present && !deletedIds_.count(r.id())) list.push_back(std::move(r));
                }
                newestFirst(list);
                setResults(std::move(list));
            }
            if (outcome.historyError) {
                setLastError(std::string(saveErrorPrefix) + *outcome.historyError);
            } else if (outcome.archiveError) {
                setLastError("Não foi possível mover os testes mais antigos para " + archiveFilename_ + ": " +
                             *outcome.archiveError + " Eles continuam no histórico.");
            } else {
                setLastError(std::nullopt);
            }
        });
    });
}

void SpeedHistory::waitForFileWork() { worker_->waitIdle(); }

// ---- Queries ----

SpeedHistory::Split SpeedHistory::applyLimit(std::vector<SpeedTestResult> results, int limit) {
    newestFirst(results);
    Split split;
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    if (results.size() <= keep) {
        split.kept = std::move(results);
        return split;
    }
    split.overflow.assign(std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(keep)),
                          std::make_move_iterator(results.end()));
    results.erase(results.begin() + static_cast<std::ptrdiff_t>(keep), results.end());
    split.kept = std::move(results);
    return split;
}

std::optional<SpeedTestResult> SpeedHistory::latest(SpeedTestKind kind) const {
    for (const auto& r : results_)
        if (r.kind() == kind) return r;
    return std::nullopt;
}

std::optional<SpeedTestResult> SpeedHistory::previous(const SpeedTestResult& result) const {
    std::vector<const SpeedTestResult*> candidates;
    for (const auto& r : results_)
        if (r.kind() == result.kind() && r.date() < result.date() && r.id() != result.id()) candidates.push_back(&r);
    if (candidates.empty()) return std::nullopt;
    auto sameHost = [&](const SpeedTestResult& r) {
        if (!r.lan && !result.lan) return true;
        return r.lan && result.lan && r.lan->host == result.lan->host;
    };
    for (auto* r : candidates)
        if (r->interface.bsdName == result.interface.bsdName && sameHost(*r)) return *r;
    for (auto* r : candidates)
        if (r->interface.bsdName == result.interface.bsdName) return *r;
    return *candidates.front();
}

}  // namespace kestrava
