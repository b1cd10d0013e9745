#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "LanCore/Storage/JSONStore.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The file side of the speed history: the history file and its archive.
// Qt-free and blocking; SpeedHistory calls it from its one file thread only.
//
// Moving results to the archive never loses one: results whose archive write
// failed stay here and go into every history file written until an archive
// write takes them.
class SpeedHistoryFiles {
public:
    SpeedHistoryFiles(const std::filesystem::path& folder, const std::string& filename,
                      const std::string& archiveFilename);

    // The stored list; empty when the file is missing, unreadable or
    // undecodable (such a file is kept aside as ".bad").
    std::vector<SpeedTestResult> load();

    struct Outcome {
        std::optional<std::string> historyError;  // the history file could not be written
        std::optional<std::string> archiveError;  // the archive could not be written
        std::size_t archived = 0;                 // results appended to the archive now
        std::vector<SpeedTestResult> keptBack;    // results waiting for the archive, kept in the history
    };

    // Appends `overflow` (newest first) to the archive, then writes `snapshot`
    // as the history. `deleted` drops results still waiting for the archive.
    Outcome save(const std::vector<SpeedTestResult>& snapshot, const std::vector<SpeedTestResult>& overflow,
                 const std::unordered_set<Uuid>& deleted);

    const std::filesystem::path& historyPath() const { return history_.url(); }
    const std::filesystem::path& archivePath() const { return archive_.url(); }

private:
    // Adds the tests the archive does not hold yet; returns how many.
    std::size_t appendToArchive(const std::vector<SpeedTestResult>& batch);

    JSONStore<std::vector<SpeedTestResult>> history_;
    JSONStore<std::vector<SpeedTestResult>> archive_;
    std::vector<SpeedTestResult> unarchived_;
};

}  // namespace kestrava
