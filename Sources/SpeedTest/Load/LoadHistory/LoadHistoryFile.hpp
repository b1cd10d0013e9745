#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LanCore/Storage/JSONStoreFile.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

// The load history's file: a JSON array of run records. Called from the
// history's file thread only.
class LoadHistoryFile {
public:
    explicit LoadHistoryFile(std::filesystem::path path) : file_(std::move(path)) {}

    // Every record that reads; a record that does not is skipped, and the
    // file is first kept aside as "<name>.bad" so nothing is lost when the
    // next save rewrites it. A missing file is an empty history.
    std::vector<LoadRunSummary> load() const;
    // The whole list, atomically; the error text when it could not be written.
    std::optional<std::string> save(const std::vector<LoadRunSummary>& runs) const;

    const std::filesystem::path& path() const noexcept { return file_.path(); }

private:
    JSONStoreFile file_;
};

}  // namespace kestrava
