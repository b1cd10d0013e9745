#include "SpeedTest/Results/History/SpeedHistoryFiles.hpp"

#include <algorithm>
#include <system_error>

#include "LanCore/Storage/JSONStoreError.hpp"
#include "Platform/AtomicFile.hpp"

namespace kestrava {

namespace {

void newestFirst(std::vector<SpeedTestResult>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const SpeedTestResult& a, const SpeedTestResult& b) { return a.date() > b.date(); });
}

bool contains(const std::vector<SpeedTestResult>& list, const Uuid& id) {
    return std::any_of(list.begin(), list.end(), [&](const SpeedTestResult& r) { return r.id() == id; });
}

}  // namespace

SpeedHistoryFiles::SpeedHistoryFiles(const std::filesystem::path& folder, const std::string& filename,
                                     const std::string& archiveFilename)
    : history_(folder, filename, {}), archive_(folder, archiveFilename, {}) {}

std::vector<SpeedTestResult> SpeedHistoryFiles::load() { return history_.load(); }

std::size_t SpeedHistoryFiles::appendToArchive(const std::vector<SpeedTestResult>& batch) {
    // An archive that exists but cannot be read would come back as an empty
    // list, and writing the batch over it would lose every older test.
    std::error_code ec;
    if (std::filesystem::exists(archive_.url(), ec) && !AtomicFile::read(archive_.url()))
        throw JSONStoreError("Não foi possível ler " + archive_.url().filename().string() + ".");
    auto stored = archive_.load();
    // A test the archive already holds (its history write failed after it
    // was archived) is not added again.
    std::unordered_set<Uuid> present;
    for (const auto& r : stored) present.insert(r.id());
    std::size_t added = 0;
    for (const auto& r : batch)
        if (present.insert(r.id()).second) {
            stored.push_back(r);
            ++added;
        }
    if (added > 0) archive_.save(stored);
    return added;
}

SpeedHistoryFiles::Outcome SpeedHistoryFiles::save(const std::vector<SpeedTestResult>& snapshot,
                                                   const std::vector<SpeedTestResult>& overflow,
                                                   const std::unordered_set<Uuid>& deleted) {
    Outcome outcome;
    std::erase_if(unarchived_, [&](const SpeedTestResult& r) { return deleted.count(r.id()) > 0; });
    for (const auto& r : overflow)
        if (!contains(unarchived_, r.id())) unarchived_.push_back(r);

    std::unordered_set<Uuid> archivedIds;
    if (!overflow.empty() && !unarchived_.empty()) {
        auto batch = unarchived_;
        newestFirst(batch);
        try {
            outcome.archived = appendToArchive(batch);
            for (const auto& r : batch) archivedIds.insert(r.id());
        } catch (const std::exception& e) {
            outcome.archiveError = e.what();
        }
    }

    std::vector<SpeedTestResult> written;
    written.reserve(snapshot.size() + unarchived_.size());
    for (const auto& r : snapshot)
        if (!archivedIds.count(r.id())) written.push_back(r);
    for (const auto& r : unarchived_)
        if (!archivedIds.count(r.id()) && !contains(written, r.id())) written.push_back(r);
    newestFirst(written);
    try {
        history_.save(written);
        // Only now is an archived test out of the history file: until then it
        // stays pending, and the archive, which holds it, does not take it twice.
        std::erase_if(unarchived_, [&](const SpeedTestResult& r) { return archivedIds.count(r.id()) > 0; });
    } catch (const std::exception& e) {
        outcome.historyError = e.what();
    }
    outcome.keptBack = unarchived_;
    return outcome;
}

}  // namespace kestrava
